// Bad data files, end to end: for every file the demo reads, the run with
// the file missing, cut to half its size and cut to 10 bytes. Each run must
// print exactly the console text the loader gives (after the banner), end
// with the loader's exit code (2 for a picture that cannot be opened, 1 for
// a sound kit stop), name the file on one line of standard error,
// leave the screen in text mode, and leave nothing running. A cut picture
// that still holds its header, marker and palette is no error: the run goes
// on to the farewell line. Only the scene that reads the file runs, with no
// pacing; the driver still loads the module first and "greet.pcx" last.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "demo_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = "Initializing ULMUNIT by RQX^KOLB...OK\n";
const std::string kFarewell = "...ja Morvakell\xC3\xA4kin on asiaa!\n";

// How a file of each kind is read, so what a missing or a cut one does.
enum class Kind {
  kStreamedPicture,  // ReadPcx first: title, picture warp, mask
  kHeldPicture,      // LoadPcx or LoadPcxClipped first
  kTunnelMap,        // three planes of 65535 bytes
  kObjectFile,       // header, vertices, marker, faces
  kLightPalette,     // 768 bytes
  kLightTable,       // 65535 bytes
  kModule,           // through the sound kit
};

struct DataFileCase {
  const char* file;
  const char* scenes;  // --scenes: the one scene that reads it, or "none"
  Kind kind;
};

const DataFileCase kCases[] = {
    {"tamrisko.s3m", "none", Kind::kModule},
    {"pullot1.pcx", "title", Kind::kStreamedPicture},
    {"pullot2.pcx", "title", Kind::kStreamedPicture},
    {"pullot3.pcx", "title", Kind::kStreamedPicture},
    {"tamr.pcx", "title", Kind::kStreamedPicture},
    {"dqmorva1.pcx", "wobble", Kind::kStreamedPicture},
    {"dqmorva2.pcx", "wobble", Kind::kStreamedPicture},
    {"maski.pcx", "mask", Kind::kStreamedPicture},
    {"texti2.pcx", "tunnel1", Kind::kHeldPicture},
    {"vegs.pcx", "tunnel1", Kind::kHeldPicture},
    {"tunnel01.raw", "tunnel1", Kind::kTunnelMap},
    {"texti.pcx", "tunnel2", Kind::kHeldPicture},
    {"bleh.pcx", "tunnel2", Kind::kHeldPicture},
    {"tunnel02.raw", "tunnel2", Kind::kTunnelMap},
    {"toruss.psv", "torus", Kind::kObjectFile},
    {"donutenv.pcx", "torus", Kind::kHeldPicture},
    {"donutpoh.pcx", "torus", Kind::kHeldPicture},
    {"hsofk.pcx", "light", Kind::kHeldPicture},
    {"tex1.pcx", "light", Kind::kHeldPicture},
    {"tex2.pcx", "light", Kind::kHeldPicture},
    {"tex3.pcx", "light", Kind::kHeldPicture},
    {"light.pal", "light", Kind::kLightPalette},
    {"light.out", "light", Kind::kLightTable},
    {"greet.pcx", "none", Kind::kHeldPicture},
};

void PrintTo(const DataFileCase& c, std::ostream* os) {
  *os << c.file << " (--scenes " << c.scenes << ")";
}

// Every file a run of `scenes` reads, the driver's own included.
std::vector<std::string> FilesRead(const std::string& scenes) {
  std::vector<std::string> files = {"tamrisko.s3m", "greet.pcx"};
  for (const DataFileCase& c : kCases)
    if (scenes != "none" && scenes == c.scenes) files.push_back(c.file);
  return files;
}

std::vector<uint8_t> Bytes(const fs::path& path) {
  std::string s = ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The bytes the object file's own header says it holds.
uint64_t ObjectBytesNeeded(const std::vector<uint8_t>& f) {
  auto word = [&](size_t i) { return int16_t(f[2 * i] | (f[2 * i + 1] << 8)); };
  if (f.size() < 6) return 6;
  const uint64_t vertices = word(1) > 0 ? uint64_t(word(1)) : 0;
  const uint64_t faces = word(2) > 0 ? uint64_t(word(2)) : 0;
  const uint64_t marker_at = 6 + 6 * vertices;
  if (f.size() < marker_at + 2) return marker_at + 2;
  const bool faces_follow = uint16_t(word(marker_at / 2)) == 0xABCD;
  return marker_at + 2 + (faces_follow ? 6 * faces : 0);
}

struct Expected {
  std::string out;  // standard output, the banner included
  int exit_code;
  bool stopped;     // a stop names the file on standard error
};

Expected Completes() { return {kBanner + kFarewell, 0, false}; }
Expected Stops(const std::string& line, int code) { return {kBanner + line + "\n", code, true}; }

Expected WhenMissing(Kind kind) {
  switch (kind) {
    case Kind::kStreamedPicture: return Stops("[PCX] FILE NOT FOUND!", 2);
    case Kind::kHeldPicture: return Stops("PCX NOT FOUND!", 2);
    case Kind::kModule: return Stops("Sound Error: Could not open the module file", 1);
    default: return Stops("Runtime error 2", 2);
  }
}

// `whole` is the generated file, `size` what is left of it.
Expected WhenCut(Kind kind, const std::vector<uint8_t>& whole, uint64_t size) {
  const Expected short_file = Stops("Runtime error 100", 100);
  switch (kind) {
    case Kind::kStreamedPicture:
    case Kind::kHeldPicture: return size < 897 ? short_file : Completes();
    case Kind::kTunnelMap: return size < 3 * 65535 ? short_file : Completes();
    case Kind::kLightPalette: return size < 768 ? short_file : Completes();
    case Kind::kLightTable: return size < 65535 ? short_file : Completes();
    case Kind::kObjectFile: {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
      return size < ObjectBytesNeeded(cut) ? short_file : Completes();
    }
    case Kind::kModule:
      // Ten bytes are no module at all; a module cut after its header has
      // samples and patterns past its end, which the player would play as
      // silence.
      return Stops("Sound Error: Invalid module file", 1);
  }
  return Completes();
}

class BadInput : public ::testing::TestWithParam<DataFileCase> {
 protected:
  void SetUp() override {
    const DataFileCase& c = GetParam();
    for (const std::string& file : FilesRead(c.scenes)) {
      if (!fs::exists(fs::path(DEMO_DATA_DIR) / file))
        GTEST_SKIP() << "the content generator does not make " << file << " yet";
    }
    if (!fs::exists(fs::path(DEMO_DATA_DIR) / c.file))
      GTEST_SKIP() << "the content generator does not make " << c.file << " yet";
  }

  // Runs the scene with the data as prepared and checks it against `want`.
  void RunAndCheck(ScratchDir& scratch, const fs::path& data, const Expected& want,
                   const std::string& variant) {
    SCOPED_TRACE(std::string(GetParam().file) + " " + variant);
    const fs::path log = scratch.path / "frames.log";
    DemoRun run = RunDemo({"--data", data.string(), "--scenes", GetParam().scenes, "--pace", "none",
                           "--seed", "1", "--no-setup", "--frame-log", log.string()},
                          scratch.path);
    EXPECT_EQ(run.out, want.out);
    EXPECT_EQ(run.exit_code, want.exit_code) << run.err;
    if (want.stopped) {
      const std::string prefix = std::string("morvademo: ") + GetParam().file + ": ";
      EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << "standard error: " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
          << "standard error: " << run.err;
      EXPECT_TRUE(!run.err.empty() && run.err.back() == '\n');
    } else {
      EXPECT_EQ(run.err, "");
    }
    // The screen as the program left it is the text screen.
    std::vector<std::string> lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" T "), std::string::npos) << lines.back();
    EXPECT_EQ(ProcessesIn(data), 0);
  }
};

TEST_P(BadInput, MissingOrCutShort) {
  const DataFileCase& c = GetParam();
  ScratchDir scratch(std::string("bad-input-") + c.file);
  const fs::path data = scratch.CopyData();
  const fs::path file = data / c.file;
  const std::vector<uint8_t> whole = Bytes(file);

  fs::remove(file);
  RunAndCheck(scratch, data, WhenMissing(c.kind), "missing");

  for (uint64_t size : {uint64_t(whole.size() / 2), uint64_t(10)}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(size));
    RunAndCheck(scratch, data, WhenCut(c.kind, whole, size),
                "cut to " + std::to_string(size) + " bytes");
  }
}

// The same stops under the live host, in a window under Xvfb with SDL's
// dummy sound: the timer thread, the sound thread and the window must all
// be gone when the program ends.
struct LiveCase {
  const char* file;
  const char* scenes;
  long cut_to;  // -1: missing
  Expected want;
  const char* name;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class LiveBadInput : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LiveBadInput, StopsCleanly) {
  const LiveCase& c = GetParam();
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  for (const std::string& file : FilesRead(c.scenes))
    if (!fs::exists(fs::path(DEMO_DATA_DIR) / file))
      GTEST_SKIP() << "the content generator does not make " << file << " yet";
  ScratchDir scratch(std::string("live-bad-input-") + c.name);
  const fs::path data = scratch.CopyData();
  const fs::path file = data / c.file;
  if (c.cut_to < 0) {
    fs::remove(file);
  } else {
    fs::resize_file(file, uintmax_t(c.cut_to));
  }
  const fs::path out = scratch.path / "stdout.txt", err = scratch.path / "stderr.txt";
  const std::string cmd = "SDL_AUDIODRIVER=dummy " + LiveLeakOptions(scratch.path) +
                          " " + XvfbRun(scratch.path) + " '" +
                          DEMO_BINARY + "' --no-setup --data '" + data.string() + "' --scenes " +
                          c.scenes + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.want.exit_code);
  EXPECT_EQ(ReadFile(out), c.want.out);
  // After the keys' hint that every live start gives, one line names the file.
  std::string stderr_text = ReadFile(err);
  const std::string hint = "morvademo: keys: ";
  if (stderr_text.rfind(hint, 0) == 0) stderr_text.erase(0, stderr_text.find('\n') + 1);
  EXPECT_EQ(stderr_text.rfind(std::string("morvademo: ") + c.file + ": ", 0), 0u) << stderr_text;
  EXPECT_EQ(std::count(stderr_text.begin(), stderr_text.end(), '\n'), 1) << stderr_text;
  EXPECT_EQ(ProcessesIn(data), 0);
}

const LiveCase kLiveCases[] = {
    {"tamrisko.s3m", "none", -1, Stops("Sound Error: Could not open the module file", 1),
     "module_missing"},
    {"pullot1.pcx", "title", -1, Stops("[PCX] FILE NOT FOUND!", 2), "streamed_picture_missing"},
    {"texti2.pcx", "tunnel1", -1, Stops("PCX NOT FOUND!", 2), "held_picture_missing"},
    {"tunnel01.raw", "tunnel1", -1, Stops("Runtime error 2", 2), "tunnel_map_missing"},
    {"toruss.psv", "torus", 10, Stops("Runtime error 100", 100), "object_file_cut"},
};

INSTANTIATE_TEST_SUITE_P(Stops, LiveBadInput, ::testing::ValuesIn(kLiveCases),
                         [](const ::testing::TestParamInfo<LiveCase>& info) {
                           return std::string(info.param.name);
                         });

std::string CaseName(const ::testing::TestParamInfo<DataFileCase>& info) {
  std::string name = info.param.file;
  for (char& ch : name)
    if (ch == '.') ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryDataFile, BadInput, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
