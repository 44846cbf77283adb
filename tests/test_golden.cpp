// Golden runs: the whole demo under the virtual clock with seed 1, checked
// against the committed frame logs and the sound's checksum, and repeated
// to show that a run is a pure function of its data, seed and options.
// tools/update-golden.sh rewrites the golden files; do that only on purpose.
#include <gtest/gtest.h>
#include <zlib.h>

#include <thread>

#include "demo_run.h"

namespace fs = std::filesystem;

static fs::path Golden(const char* name) { return fs::path(DEMO_SOURCE_DIR) / "tests" / "golden" / name; }

static std::string Crc(const std::string& bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%08lx %zu\n",
                crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())), bytes.size());
  return text;
}

// Where a golden run that differs leaves its actual output: beside the
// build's tests, as actual-<golden name>, named in the failure. A run that
// matches removes what an earlier failure left there.
static fs::path Actual(const std::string& golden_name) {
  return fs::path(DEMO_TEST_OUTPUT_DIR) / ("actual-" + golden_name);
}

static void KeepActual(const fs::path& output, const std::string& golden_name, bool matches) {
  std::error_code ignored;
  if (matches) {
    fs::remove(Actual(golden_name), ignored);
  } else {
    fs::copy_file(output, Actual(golden_name), fs::copy_options::overwrite_existing, ignored);
  }
}

// The whole run in both pacings, and one scene alone (the torus: the
// driver's steps around a listed scene), each with its committed log; the
// sound's checksum where one is committed.
TEST(GoldenRun, TheCommittedRunsMatch) {
  ScratchDir dir("golden");
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool sound;
  } cases[] = {
      {"seed1-pace-period", {"--pace", "period"}, true},
      {"seed1-pace-none", {"--pace", "none"}, false},
      {"seed1-torus", {"--scenes", "torus"}, true},
  };
  for (const Case& c : cases) {
    auto log = dir.path / "run.log";
    auto wav = dir.path / "run.wav";
    std::vector<std::string> args = {"--seed", "1", "--data", DEMO_DATA_DIR, "--frame-log", log.string(),
                                     "--wav", wav.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    DemoRun run = RunDemo(args, dir.path);
    ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    std::string name = std::string(c.name) + ".log";
    std::string expected = ReadFile(Golden(name.c_str()));
    std::string got = ReadFile(log);
    KeepActual(log, name, got == expected);
    if (got != expected) {
      auto a = ReadLines(Golden(name.c_str())), b = ReadLines(log);
      size_t i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
      ADD_FAILURE() << name << " differs first at line " << i + 1 << ":\n  golden: "
                    << (i < a.size() ? a[i] : "(end)") << "\n  now:    " << (i < b.size() ? b[i] : "(end)")
                    << "\n  the whole run's log is " << Actual(name).string();
    }
    if (c.sound) {
      const std::string wav_name = std::string(c.name) + ".wav", crc_name = wav_name + ".crc";
      const std::string crc = Crc(ReadFile(wav));
      KeepActual(wav, wav_name, crc == ReadFile(Golden(crc_name.c_str())));
      EXPECT_EQ(crc, ReadFile(Golden(crc_name.c_str()))) << "the run's sound is " << Actual(wav_name).string();
    }
  }
}

TEST(GoldenRun, TenRunsInARowAreByteIdentical) {
  ScratchDir dir("repeat");
  constexpr int kRuns = 10;
  std::vector<std::thread> runs;
  std::vector<int> codes(kRuns, -1);
  for (int i = 0; i < kRuns; ++i) {
    runs.emplace_back([&, i] {
      auto sub = dir.path / std::to_string(i);
      fs::create_directories(sub);
      codes[i] = RunDemo({"--seed", "1", "--data", DEMO_DATA_DIR, "--frame-log", (sub / "run.log").string(),
                          "--wav", (sub / "run.wav").string()},
                         sub)
                     .exit_code;
    });
  }
  for (auto& t : runs) t.join();
  std::string log0 = ReadFile(dir.path / "0" / "run.log"), wav0 = ReadFile(dir.path / "0" / "run.wav");
  ASSERT_FALSE(log0.empty());
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(codes[i], 0);
    EXPECT_EQ(ReadFile(dir.path / std::to_string(i) / "run.log"), log0) << "run " << i;
    EXPECT_EQ(ReadFile(dir.path / std::to_string(i) / "run.wav"), wav0) << "run " << i;
  }
}
