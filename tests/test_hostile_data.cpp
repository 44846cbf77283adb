// Hostile use of the data: files that are not regular files, cannot be
// read or are far too large, a module that keeps the demo waiting for ever,
// and memory running out while the data is loaded and played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

// ---- Data files that cannot be opened or held --------------------------------------------

enum class Break { kFifo, kDirectory, kDevice, kUnreadable, kSparse };

struct DataCase {
  const char* name;
  const char* file;
  const char* scenes;
  Break how;
  uint64_t size;  // kSparse: the file's new length
  int code;
  const char* console;  // the last line on the console
  const char* reason;   // in the line on standard error, after the file name
};

void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kFourGiB = uint64_t(1) << 32;

const DataCase kDataCases[] = {
    {"streamed_picture_fifo", "pullot1.pcx", "title", Break::kFifo, 0, 2, "[PCX] FILE NOT FOUND!",
     "not a regular file"},
    {"streamed_picture_unreadable", "maski.pcx", "mask", Break::kUnreadable, 0, 2,
     "[PCX] FILE NOT FOUND!", "permission denied"},
    {"held_picture_directory", "texti2.pcx", "tunnel1", Break::kDirectory, 0, 2, "PCX NOT FOUND!",
     "not a regular file"},
    {"clipped_picture_device", "donutenv.pcx", "torus", Break::kDevice, 0, 2, "PCX NOT FOUND!",
     "not a regular file"},
    {"module_fifo", "tamrisko.s3m", "none", Break::kFifo, 0, 1,
     "Sound Error: Could not open the module file", "not a regular file"},
    {"module_directory", "tamrisko.s3m", "none", Break::kDirectory, 0, 1,
     "Sound Error: Could not open the module file", "not a regular file"},
    {"module_device", "tamrisko.s3m", "none", Break::kDevice, 0, 1,
     "Sound Error: Could not open the module file", "not a regular file"},
    {"module_unreadable", "tamrisko.s3m", "none", Break::kUnreadable, 0, 1,
     "Sound Error: Could not open the module file", "permission denied"},
    {"module_over_the_cap", "tamrisko.s3m", "none", Break::kSparse, (uint64_t(64) << 20) + 1, 1,
     "Sound Error: Module file too large", "67108865 bytes"},
    {"module_past_4_gib", "tamrisko.s3m", "none", Break::kSparse, kFourGiB + 100, 1,
     "Sound Error: Module file too large", "4294967396 bytes"},
    {"tunnel_map_fifo", "tunnel01.raw", "tunnel1", Break::kFifo, 0, 2, "Runtime error 2",
     "not a regular file"},
    {"object_file_directory", "toruss.psv", "torus", Break::kDirectory, 0, 2, "Runtime error 2",
     "not a regular file"},
    {"light_table_device", "light.out", "light", Break::kDevice, 0, 2, "Runtime error 2",
     "not a regular file"},
};

class HostileData : public ::testing::TestWithParam<DataCase> {};

TEST_P(HostileData, IsAFileThatCannotBeOpened) {
  const DataCase& c = GetParam();
  ScratchDir scratch(std::string("hostile-") + c.name);
  const fs::path data = scratch.CopyData();
  const fs::path file = data / c.file;
  switch (c.how) {
    case Break::kFifo:
      fs::remove(file);
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
      break;
    case Break::kDirectory:
      fs::remove(file);
      fs::create_directory(file);
      break;
    case Break::kDevice:
      fs::remove(file);
      fs::create_symlink("/dev/zero", file);
      break;
    case Break::kUnreadable:
      fs::permissions(file, fs::perms::none);
      fs::permissions(scratch.path, fs::perms::all);  // the frame log is written there
      break;
    case Break::kSparse:
      fs::resize_file(file, c.size);
      break;
  }
  const fs::path log = scratch.path / "frames.log";
  DemoRun run = RunScript((c.how == Break::kUnreadable ? AsUser() : "") + "\"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", c.scenes, "--pace", "none",
                                    "--seed", "1", "--no-setup", "--frame-log", log.string()}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, c.code) << run.err;
  const std::string last_line = c.console + std::string("\n");
  EXPECT_TRUE(run.out.size() >= last_line.size() &&
              run.out.compare(run.out.size() - last_line.size(), last_line.size(), last_line) == 0)
      << run.out;
  EXPECT_TRUE(ErrorLineWith(run.err, {std::string(c.file) + ": ", c.reason})) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  std::vector<std::string> lines = ReadLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" T "), std::string::npos) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(Files, HostileData, ::testing::ValuesIn(kDataCases),
                         [](const ::testing::TestParamInfo<DataCase>& info) { return std::string(info.param.name); });

// A picture padded past 4 GiB (a hole before its marker and palette) loads
// exactly as the picture itself: its size is not taken modulo 2^32.
TEST(HostileSizes, APicturePastFourGiBLoadsAsItself) {
  struct Case {
    const char* file;
    const char* scenes;
  } cases[] = {{"greet.pcx", "none"}, {"maski.pcx", "mask"}};  // held and streamed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir scratch(std::string("hostile-4gib-") + c.file);
    const fs::path data = scratch.CopyData();
    DemoRun plain;
    std::vector<FrameLogLine> want = RunSceneFrames(c.scenes, data, scratch.path, {"--pace", "none"}, plain);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;

    const std::string whole = ReadFile(data / c.file);
    const std::string body = whole.substr(0, whole.size() - 769), tail = whole.substr(whole.size() - 769);
    {
      std::ofstream out(data / c.file, std::ios::binary | std::ios::trunc);
      out.write(body.data(), std::streamsize(body.size()));
    }
    fs::resize_file(data / c.file, kFourGiB + body.size());
    {
      std::ofstream out(data / c.file, std::ios::binary | std::ios::app);
      out.write(tail.data(), std::streamsize(tail.size()));
    }
    ASSERT_EQ(fs::file_size(data / c.file), kFourGiB + whole.size());
    DemoRun padded;
    std::vector<FrameLogLine> got = RunSceneFrames(c.scenes, data, scratch.path, {"--pace", "none"}, padded);
    EXPECT_EQ(padded.exit_code, 0) << padded.err;
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 1; r < want.size(); ++r) {
      ASSERT_EQ(got[r].video, want[r].video) << "frame " << r;
      ASSERT_EQ(got[r].dac, want[r].dac) << "frame " << r;
    }
  }
}

// ---- A run that would never end ------------------------------------------------------------

// Under the virtual clock a run on a module that never ends stops at its
// bound with code 75, its frame log and WAV finished up to there.
TEST(HostileRun, TheVirtualClockStopsAtItsBound) {
  ScratchDir scratch("hostile-bound");
  const fs::path data = DataThatNeverEnds(scratch);
  const fs::path log = scratch.path / "frames.log", wav = scratch.path / "music.wav";
  DemoRun run = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "tunnel1,torus", "--pace",
                                              "none", "--seed", "1", "--no-setup", "--max-seconds", "60",
                                              "--frame-log", log.string(), "--wav", wav.string()}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 75) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"--max-seconds", "60"})) << run.err;
  std::vector<FrameLogLine> frames = ReadFrameLog(log);
  ASSERT_EQ(frames.size(), 60u * 70 + 1);
  EXPECT_EQ(frames[60 * 70 - 1].r, 60 * 70);
  EXPECT_EQ(frames.back().mode, 'T');
  ExpectHonestWav(wav);
  // 630 sample frames for every displayed frame with the music playing.
  const auto playing = std::count_if(frames.begin(), frames.end(), [](const FrameLogLine& f) { return f.row != "-"; });
  EXPECT_GT(playing, 60 * 70 - 100);
  EXPECT_EQ(fs::file_size(wav), 44u + uint64_t(playing) * 630 * 4);

  // The same module under the default bound still ends: 30 minutes of demo time.
  DemoRun bounded = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "tunnel1,torus",
                                                  "--pace", "none", "--seed", "1", "--no-setup",
                                                  "--frame-log", "/dev/null"}),
                              scratch.path, 120);
  EXPECT_EQ(bounded.exit_code, 75) << bounded.err;
  EXPECT_TRUE(ErrorLineWith(bounded.err, {"--max-seconds", "1800"})) << bounded.err;
}

// Live, a jump to a scene the same module never lets begin (the torus waits
// for ever) ends at the bound with a line saying so, and the demo plays on
// in the window from that frame instead of fast-forwarding for ever.
TEST(HostileRun, ALiveJumpEndsAtTheBoundAndPlaysOn) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  ScratchDir scratch("hostile-live-bound");
  const fs::path data = DataThatNeverEnds(scratch);
  const fs::path err = scratch.path / "live.err", events = scratch.path / "host.log";
  // Job control on, so the background run does not start with SIGINT ignored;
  // stopped with SIGTERM once the host has logged the landing.
  DemoRun run = RunScript("export SDL_AUDIODRIVER=dummy " + LiveLeakOptions(scratch.path) +
                              " MORVADEMO_HOST_LOG=" + Quote(events.string()) +
                              "\n" + XvfbRun(scratch.path) + " bash -c 'set -m\n\"$0\"" +
                              " --data \"$1\" --no-setup --start torus 2>\"$2\" & p=$!\n"
                              "for i in $(seq 1800); do grep -qs \" land \" \"$3\" && break; sleep 0.1; done\n"
                              "kill -TERM $p; wait $p' \"$DEMO\"" + Args({data.string(), err.string(), events.string()}),
                          scratch.path, 400);
  const std::string said = ReadFile(err);
  EXPECT_EQ(run.exit_code, 143) << run.err << said;
  EXPECT_TRUE(ErrorLineWith(said, {"1800 s", "plays on"})) << said;
  // The jump landed where it ended, past the bound, and the window went on.
  long landed = 0;
  for (const std::string& line : ReadLines(events)) {
    std::istringstream in(line);
    std::string ms, word, scene;
    long r = 0;
    if (in >> ms >> word >> scene >> r && word == "land") landed = r;
  }
  EXPECT_GE(landed, 1800L * 70) << ReadFile(events);
}

// ---- Memory running out ------------------------------------------------------------------

// Memory running out anywhere (the module's load, the player, a picture's
// buffers, the PNG writer) is the Runtime error 203 stop: its line, the
// console text, and the old output left as it was. Swept across the limits
// where it runs out at each of those steps; never an abort, never a
// "not a playable module".
TEST(HostileMemory, RunningOutAnywhereIsRuntimeError203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  ScratchDir scratch("hostile-memory");
  const fs::path data = scratch.CopyData();
  const fs::path log = scratch.path / "old.log", shots = scratch.path / "shots";
  int stops = 0, finished = 0;
  // From below what the program's libraries need up to where runs finish.
  for (int kib = 20000; kib <= 200000 && finished < 3; kib += 400) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    std::ofstream(log, std::ios::trunc) << "yesterday\n";
    DemoRun run = RunScript("ulimit -v " + std::to_string(kib) + "; \"$DEMO\"" +
                                Args({"--data", data.string(), "--scenes", "title", "--pace", "none", "--seed",
                                      "1", "--no-setup", "--frame-log", log.string(), "--png-frames", "60,400",
                                      "--png-dir", shots.string()}),
                            scratch.path);
    if (run.exit_code == 127) continue;  // the program's libraries could not be loaded: it never started
    EXPECT_EQ(run.err.find("playable"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(log.string() + ".part"));
    if (run.exit_code == 203) {
      ++stops;
      EXPECT_TRUE(ErrorLineWith(run.err, {"out of memory"})) << run.err;
      EXPECT_NE(run.out.find("Runtime error 203\n"), std::string::npos) << run.out;
      EXPECT_EQ(ReadFile(log), "yesterday\n");
    } else {
      ++finished;
      ASSERT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(ReadFrameLog(log).back().mode, 'T');
    }
  }
  EXPECT_GT(stops, 0) << "no limit made memory run out";
  EXPECT_GT(finished, 0) << "no limit let the run finish";
}

}  // namespace
