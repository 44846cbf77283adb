// Hostile use, end to end, through the built program: data files that are
// not regular files or are far too large, a module that keeps the demo
// waiting for ever, outputs that collide, cannot be written or go to a pipe,
// closed standard descriptors, signals in the middle of a run, and the live
// host with no display, a killed window and Ctrl+C typed into it. Every case
// must end at once, with an honest exit code and a line on standard error
// naming the file or option, and leave no output that claims to be complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "driver/driver.h"
#include "platform/live/live_private.h"
#include "s3m_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrefix = "morvademo: ";

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string Args(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    line += ' ';
    line += Quote(a);
  }
  return line;
}

// Runs a bash script in which $DEMO is the program; its standard output and
// error are captured unless the script redirects them itself. The whole
// script is killed after `seconds`, so a hang fails the test with 124.
DemoRun RunScript(const std::string& script, const fs::path& scratch, int seconds = 60) {
  const fs::path body = scratch / "script.sh", out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  std::ofstream(body) << "DEMO=" << Quote(DEMO_BINARY) << "\n" << script << "\n";
  const std::string cmd = "timeout -k 5 " + std::to_string(seconds) + " bash " + Quote(body.string()) +
                          " </dev/null >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int status = std::system(cmd.c_str());
  DemoRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

uint32_t Le32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// A WAV as the virtual clock writes it: one 44-byte header whose sizes match
// the samples that follow.
void ExpectHonestWav(const fs::path& path) {
  const std::string wav = ReadFile(path);
  ASSERT_GE(wav.size(), 44u) << path;
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << path << ": the header's data size";
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << path << ": the header's RIFF size";
  EXPECT_EQ(wav.find("RIFF", 4), std::string::npos) << path << ": a second header";
}

// Whether the run's standard error holds a line with every one of `parts`.
bool ErrorLineWith(const std::string& err, const std::vector<std::string>& parts) {
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    std::string line = err.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool all = line.rfind(kPrefix, 0) == 0;
    for (const auto& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool Root() { return geteuid() == 0; }

// As root, permissions do not stop a read: the run drops to "nobody".
std::string AsUser() { return Root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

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

// The generated data with a module whose rows never come back below 4: it
// keeps the torus scene waiting for its pattern start for ever.
fs::path DataThatNeverEnds(ScratchDir& scratch) {
  const fs::path data = scratch.CopyData();
  std::vector<uint8_t> module = TinyS3m(1, 32);
  std::ofstream(data / "tamrisko.s3m", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  return data;
}

// Under the virtual clock such a run stops at its bound with code 75, its
// frame log and WAV finished up to there.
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

// ---- Outputs -------------------------------------------------------------------------------

// Two outputs on one file are refused before anything is written.
TEST(HostileOutputs, TwoOutputsOnOnePathAreRefused) {
  ScratchDir scratch("hostile-collide");
  const fs::path data = scratch.CopyData();
  const fs::path out = scratch.path / "out";
  fs::create_directories(out);
  fs::create_symlink(out / "x", out / "link-to-x");
  struct Case {
    const char* what;
    std::vector<std::string> options;
  } cases[] = {
      {"frame log and WAV", {"--frame-log", "x", "--wav", "x"}},
      {"the same file spelt two ways", {"--frame-log", "x", "--wav", "./sub/../x"}},
      {"a symbolic link to the other", {"--frame-log", "x", "--wav", "link-to-x"}},
      {"frame log on the video", {"--frame-log", "v.mp4", "--render", "v.mp4"}},
      {"WAV on the video's unfinished file", {"--wav", "v.webm.part", "--render", "v.webm"}},
      {"frame log on a PNG frame", {"--frame-log", "frame-5.png", "--png-frames", "5"}},
      {"WAV on the PNG directory", {"--wav", "shots", "--png-frames", "5", "--png-dir", "shots"}},
  };
  fs::create_directories(out / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoRun run = RunScript("cd " + Quote(out.string()) + " && \"$DEMO\"" +
                                Args({"--data", data.string(), "--scenes", "none", "--no-setup"}) + Args(c.options),
                            scratch.path);
    EXPECT_EQ(run.exit_code, 64) << run.err;
    EXPECT_EQ(run.err.rfind(kPrefix, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(out))
      if (e.path().filename() != "sub" && e.path().filename() != "link-to-x") left.push_back(e.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
  // An output on a data file would destroy it before it is read.
  const uintmax_t module_size = fs::file_size(data / "tamrisko.s3m");
  for (const char* option : {"--frame-log", "--wav"}) {
    DemoRun run = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "none", "--no-setup", option,
                                                (data / "tamrisko.s3m").string()}),
                            scratch.path);
    EXPECT_EQ(run.exit_code, 64) << option << ": " << run.err;
    EXPECT_TRUE(ErrorLineWith(run.err, {option, "tamrisko.s3m", "data file"})) << run.err;
    EXPECT_EQ(fs::file_size(data / "tamrisko.s3m"), module_size);
  }
  // Two outputs on /dev/null are no collision.
  DemoRun null = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "none", "--no-setup",
                                               "--pace", "none", "--frame-log", "/dev/null", "--wav", "/dev/null"}),
                           scratch.path);
  EXPECT_EQ(null.exit_code, 0) << null.err;
}

// An output that cannot be created stops the run with 73, and the outputs
// opened before it are not left behind as empty files. One that was there
// already is the user's and stays.
TEST(HostileOutputs, AnOutputThatCannotBeCreatedLeavesNoEmptyOnes) {
  ScratchDir scratch("hostile-create");
  const fs::path data = scratch.CopyData();
  const fs::path out = scratch.path / "out";
  const fs::path bin = scratch.path / "bin";  // the video stops before ffmpeg is started
  fs::create_directories(out);
  fs::create_directories(bin);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexit 1\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const std::string missing = (scratch.path / "no-such-dir" / "x").string();
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* named;
  } cases[] = {
      {"a WAV after the frame log", {"--frame-log", "a.log", "--wav", missing + ".wav"}, "cannot write the sound"},
      {"a video after both", {"--frame-log", "a.log", "--wav", "a.wav", "--render", missing + ".mp4"}, ".mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoRun run = RunScript("cd " + Quote(out.string()) + " && PATH=" + Quote(bin.string()) +
                                ":$PATH \"$DEMO\"" + Args({"--data", data.string(), "--no-setup"}) + Args(c.options),
                            scratch.path);
    EXPECT_EQ(run.exit_code, 73) << run.err;
    EXPECT_TRUE(ErrorLineWith(run.err, {missing, c.named})) << run.err;
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
  }
  std::ofstream(out / "a.log") << "the user's own\n";
  DemoRun run = RunScript("cd " + Quote(out.string()) + " && \"$DEMO\"" +
                              Args({"--data", data.string(), "--no-setup", "--frame-log", "a.log", "--wav",
                                    missing + ".wav"}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 73) << run.err;
  EXPECT_TRUE(fs::exists(out / "a.log"));
  // A video is named only when finished: a name that is a directory is
  // refused before the render, not after it.
  const fs::path film = scratch.path / "film.mkv";
  fs::create_directories(film);
  run = RunScript("cd " + Quote(out.string()) + " && PATH=" + Quote(bin.string()) + ":$PATH \"$DEMO\"" +
                      Args({"--data", data.string(), "--no-setup", "--wav", "b.wav", "--render", film.string()}),
                  scratch.path, 10);
  EXPECT_EQ(run.exit_code, 73) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {film.string(), "directory"})) << run.err;
  EXPECT_FALSE(fs::exists(out / "b.wav"));
}

// The list the outputs are kept off is every file the content generator
// makes, so no data file is left unguarded.
TEST(HostileOutputs, TheGuardedDataFilesAreTheGeneratedOnes) {
  std::vector<std::string> listed(kDataFiles, kDataFiles + kDataFileCount), made;
  for (const auto& e : fs::directory_iterator(DEMO_DATA_DIR))
    if (e.is_regular_file() && e.path().filename().string()[0] != '.')  // not the build's stamp
      made.push_back(e.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(listed, made);
}

// A PNG frame that cannot be written is named in one line and stops the
// run with 74: the frames after it would fail the same way.
TEST(HostileOutputs, APngFrameThatCannotBeWrittenStopsTheRunWith74) {
  ScratchDir scratch("hostile-png");
  const fs::path data = scratch.CopyData();
  const fs::path shots = scratch.path / "shots";
  fs::create_directories(shots);
  fs::permissions(shots, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  DemoRun run = RunScript(AsUser() + "\"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                                    "--png-frames", "5,10,15", "--png-dir", shots.string()}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 74) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {(shots / "frame-5.png").string(), "stops"})) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(fs::is_empty(shots));
}

// A write past the file size limit (as on a full disk) is a failed write,
// not a death by SIGXFSZ: the run stops there with 74 and a line (not at
// its bound, 75, a minute of demo time later), and the file the output
// would have replaced is left as it was, with nothing beside it.
TEST(HostileOutputs, AnOutputPastTheFileSizeLimitLeavesTheOldFile) {
  ScratchDir scratch("hostile-fsize");
  const fs::path data = DataThatNeverEnds(scratch);
  const fs::path out = scratch.path / "out";
  fs::create_directories(out);
  for (const char* option : {"--frame-log", "--wav"}) {
    SCOPED_TRACE(option);
    const fs::path file = out / "output";
    std::ofstream(file) << "yesterday\n";
    // 100 KiB: a minute's frame log is longer, as is 1 s of sound.
    DemoRun run = RunScript("ulimit -f 100; \"$DEMO\"" +
                                Args({"--data", data.string(), "--scenes", "tunnel1,torus", "--seed", "1", "--pace",
                                      "none", "--no-setup", "--max-seconds", "60", option, file.string()}),
                            scratch.path);
    EXPECT_EQ(run.exit_code, 74) << run.err;
    EXPECT_TRUE(ErrorLineWith(run.err, {file.string()})) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(ReadFile(file), "yesterday\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
  }
}

// Frames asked for past the end of the run are no failure: they are named,
// in one line, and the frames inside the run are written.
TEST(HostileOutputs, PngFramesPastTheEndAreNamedInOneLine) {
  ScratchDir scratch("hostile-png-past");
  const fs::path data = scratch.CopyData();
  const fs::path shots = scratch.path / "shots";
  DemoRun run = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "none", "--pace", "none",
                                              "--no-setup", "--png-frames", "5,100000,200000", "--png-dir",
                                              shots.string()}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(fs::exists(shots / "frame-5.png"));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"100000", "200000", "not written"})) << run.err;
}

// A WAV written to a pipe cannot be rewound to fill in its sizes: its one
// header carries the largest sizes, as a stream, and the run says so.
TEST(HostileOutputs, AWavOnAPipeIsStreamedWithOneHeader) {
  ScratchDir scratch("hostile-wav-pipe");
  const fs::path data = scratch.CopyData();
  const fs::path pipe = scratch.path / "pipe", wav = scratch.path / "got.wav";
  DemoRun run = RunScript("mkfifo " + Quote(pipe.string()) + "; cat " + Quote(pipe.string()) + " > " +
                              Quote(wav.string()) + " & \"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                                    "--wav", pipe.string()}) +
                              "; rc=$?; wait; exit $rc",
                          scratch.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {pipe.string(), "stream"})) << run.err;
  const std::string got = ReadFile(wav);
  ASSERT_GT(got.size(), 44u);
  EXPECT_EQ((got.size() - 44) % 4, 0u);
  EXPECT_EQ(got.substr(0, 4), "RIFF");
  EXPECT_EQ(got.substr(36, 4), "data");
  EXPECT_EQ(Le32(got, 40), 0xFFFFFFD8u) << "the largest whole number of sample frames";
  EXPECT_EQ(Le32(got, 4), 0xFFFFFFD8u + 36);
  EXPECT_EQ(got.find("RIFF", 4), std::string::npos) << "a second header";
}

// Standard output, error or input closed at start: the console text must not
// land in an output that takes over the descriptor.
TEST(HostileOutputs, ClosedStandardDescriptorsAreNotReused) {
  ScratchDir scratch("hostile-closed");
  const fs::path data = scratch.CopyData();
  const fs::path log = scratch.path / "frames.log";
  struct Case {
    const char* redirect;
    const char* scenes;
    int code;
  } cases[] = {{">&-", "none", 0}, {"2>&-", "none", 0}, {"<&- >&- 2>&-", "none", 0}, {">&- 2>&-", "bogus", 64},
               {"2>&-", "tunnel1", 2}};
  fs::remove(data / "texti2.pcx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirect + std::string(" --scenes ") + c.scenes);
    fs::remove(log);
    DemoRun run = RunScript("\"$DEMO\"" +
                                Args({"--data", data.string(), "--scenes", c.scenes, "--pace", "none", "--no-setup",
                                      "--seed", "1", "--frame-log", log.string()}) +
                                " " + c.redirect,
                            scratch.path);
    EXPECT_EQ(run.exit_code, c.code);
    if (c.code == 64) continue;
    std::vector<FrameLogLine> frames = ReadFrameLog(log);
    ASSERT_FALSE(frames.empty());
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].r, long(i + 1)) << "line " << i + 1;
  }
}

// A frame log on standard output: the console text goes to standard error,
// so the log holds frame lines only.
TEST(HostileOutputs, AFrameLogOnStandardOutputKeepsTheConsoleTextOut) {
  ScratchDir scratch("hostile-stdout-log");
  const fs::path data = scratch.CopyData();
  const fs::path log = scratch.path / "frames.log";
  DemoRun run = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--scenes", "none", "--pace", "none",
                                              "--no-setup", "--frame-log", "/dev/stdout"}) +
                              " >" + Quote(log.string()),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<FrameLogLine> frames = ReadFrameLog(log);
  ASSERT_FALSE(frames.empty());
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].r, long(i + 1)) << "line " << i + 1;
  EXPECT_NE(run.err.find("Morvakell"), std::string::npos) << run.err;
}

// ---- Signals -------------------------------------------------------------------------------

struct SignalCase {
  const char* name;
  int code;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class HostileSignal : public ::testing::TestWithParam<SignalCase> {};

// Mid-run, the frame log and the WAV end where the run stopped, with whole
// lines and a header that matches the samples.
TEST_P(HostileSignal, FinishesTheFrameLogAndTheWav) {
  const SignalCase& c = GetParam();
  ScratchDir scratch(std::string("hostile-signal-") + c.name);
  const fs::path data = scratch.CopyData();
  const fs::path log = scratch.path / "frames.log", wav = scratch.path / "music.wav";
  const fs::path part = scratch.path / "frames.log.part";  // the log's name until the run ends
  // Job control on, so the background run does not start with SIGINT ignored.
  DemoRun run = RunScript("set -m\n\"$DEMO\"" +
                              Args({"--data", data.string(), "--seed", "1", "--no-setup", "--frame-log",
                                    log.string(), "--wav", wav.string()}) +
                              " & p=$!\n"
                              "for i in $(seq 12000); do [ -f " + Quote(part.string()) + " ] && [ $(wc -l < " +
                              Quote(part.string()) + ") -ge 700 ] && break; sleep 0.01; done\n"
                              "kill -" + c.name + " $p; wait $p",
                          scratch.path, 180);
  EXPECT_EQ(run.exit_code, c.code) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {std::string("SIG") + c.name})) << run.err;
  const std::string text = ReadFile(log);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::vector<FrameLogLine> frames = ReadFrameLog(log);
  EXPECT_LT(frames.size(), 5000u) << "the run was not stopped";
  for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i].r, long(i + 1)) << "line " << i + 1;
  ExpectHonestWav(wav);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(fs::exists(wav.string() + ".part"));
}

// Mid-render, the unfinished video is removed.
TEST_P(HostileSignal, RemovesAnUnfinishedVideo) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  const SignalCase& c = GetParam();
  ScratchDir scratch(std::string("hostile-render-") + c.name);
  const fs::path data = scratch.CopyData();
  const fs::path out = scratch.path / "out";
  fs::create_directories(out);
  const fs::path video = out / "run.mkv";
  DemoRun run = RunScript("set -m\n\"$DEMO\"" + Args({"--data", data.string(), "--seed", "1", "--no-setup", "--render",
                                              video.string()}) +
                              " & p=$!\n"
                              "for i in $(seq 12000); do [ -s " + Quote(video.string() + ".picture.nut.part") +
                              " ] && break; sleep 0.01; done\n"
                              "kill -" + c.name + " $p; wait $p",
                          scratch.path, 180);
  EXPECT_EQ(run.exit_code, c.code) << run.err;
  EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
  EXPECT_EQ(ProcessesIn(data), 0);
}

const SignalCase kSignalCases[] = {{"INT", 130},  {"TERM", 143}, {"HUP", 129},  {"PIPE", 141}, {"QUIT", 131},
                                   {"XCPU", 152}, {"USR1", 138}, {"USR2", 140}, {"ALRM", 142}};

INSTANTIATE_TEST_SUITE_P(Signals, HostileSignal, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A signal while ffmpeg finishes the video, after the last frame: the
// stand-in ffmpeg below hangs there, and the partial file it wrote must go
// with it.
TEST(HostileSignalAsFfmpegFinishes, RemovesThePartialVideoAndStopsFfmpeg) {
  ScratchDir scratch("hostile-finishing");
  const fs::path data = scratch.CopyData();
  const fs::path bin = scratch.path / "bin", out = scratch.path / "out", finishing = scratch.path / "finishing";
  fs::create_directories(bin);
  fs::create_directories(out);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\n"
                                   "for a; do last=$a; done\n"
                                   "cat >/dev/null\n"
                                   "echo partial > \"$last\"; touch " +
                                       Quote(finishing.string()) + "; exec sleep 30\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const fs::path video = out / "run.mp4";
  DemoRun run = RunScript("PATH=" + Quote(bin.string()) + ":$PATH \"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                                    "--render", video.string()}) +
                              " & p=$!\n"
                              "for i in $(seq 12000); do [ -f " + Quote(finishing.string()) +
                              " ] && break; sleep 0.01; done\n"
                              "kill -TERM $p; wait $p",
                          scratch.path, 180);
  EXPECT_EQ(run.exit_code, 143) << run.err;
  ASSERT_TRUE(fs::exists(finishing));
  EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
  EXPECT_EQ(ProcessesIn(data), 0);
}

// The frame log read by `head`: the run ends at once when the reader goes.
TEST(HostileSignalPipe, AFrameLogReadByHeadEndsTheRun) {
  ScratchDir scratch("hostile-head");
  const fs::path data = scratch.CopyData();
  const fs::path wav = scratch.path / "music.wav";
  DemoRun run = RunScript("\"$DEMO\"" + Args({"--data", data.string(), "--seed", "1", "--no-setup", "--frame-log",
                                              "/dev/stdout", "--wav", wav.string()}) +
                              " 2>" + Quote((scratch.path / "demo.err").string()) +
                              " | head -3 >/dev/null; exit ${PIPESTATUS[0]}",
                          scratch.path);
  EXPECT_EQ(run.exit_code, 141);
  // At most one line of the program's own about the stop.
  const std::vector<std::string> err = ReadLines(scratch.path / "demo.err");
  EXPECT_LE(std::count_if(err.begin(), err.end(), [](const std::string& l) { return l.rfind(kPrefix, 0) == 0; }), 1);
  ExpectHonestWav(wav);
  EXPECT_LT(fs::file_size(wav), 44u + 70u * 630 * 4 * 10) << "the run went on after its reader left";
}

// ---- The generator's seed ------------------------------------------------------------------

// With the title scene skipped, --seed still starts the generator: tunnel
// two's logo jitter differs between seeds and repeats for one seed.
TEST(HostileSeed, StartsTheGeneratorWhicheverScenesRun) {
  ScratchDir scratch("hostile-seed");
  const fs::path data = scratch.CopyData();
  auto log_for = [&](const std::string& seed) {
    DemoRun run;
    std::vector<FrameLogLine> frames =
        RunSceneFrames("tunnel2", data, scratch.path, {"--pace", "none", "--seed", seed}, run);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::string videos;
    for (const auto& f : frames) videos += f.video + "\n";
    return videos;
  };
  const std::string seven = log_for("7");
  EXPECT_NE(seven, log_for("0"));
  EXPECT_EQ(seven, log_for("7"));
}

// ---- The live host -------------------------------------------------------------------------

// No display: stop at once with 69 and point at the headless outputs.
TEST(HostileLive, NoDisplayStopsAtOnceWith69) {
  ScratchDir scratch("hostile-no-display");
  DemoRun run = RunScript("env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy \"$DEMO\" --no-setup",
                          scratch.path, 20);
  EXPECT_EQ(run.exit_code, 69) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"--render", "--wav", "--frame-log"})) << run.err;
}

// Under Xvfb: the window killed from outside is a close (0); Ctrl+C typed
// into the window is the terminal's Ctrl+C (130); the terminal's hang-up
// ends the run in the same orderly way (129).
TEST(HostileLive, AKilledWindowCtrlCInItAndAHangUpEndTheRunInOrder) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && "
                  "command -v xkill >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xvfb-run, xdotool and xkill";
  struct Case {
    const char* what;
    const char* action;
    int code;
  } cases[] = {
      {"xkill", "xkill -id $id >/dev/null", 0},
      {"Ctrl+C", "xdotool windowfocus --sync $id; xdotool key ctrl+c", 130},
      {"SIGHUP", "kill -HUP $p", 129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch(std::string("hostile-window-") + std::to_string(c.code));
    const fs::path inner = scratch.path / "inner.sh";
    // The action once the host has shown the first scene's first frame: the
    // window is up and the run's stops are in place.
    const fs::path events = scratch.path / "host.log";
    std::ofstream(inner) << "SDL_AUDIODRIVER=dummy " << LiveLeakOptions(scratch.path)
                         << " MORVADEMO_HOST_LOG=" << Quote(events.string()) << " " << Quote(DEMO_BINARY)
                         << " --no-setup </dev/null >/dev/null 2>" << Quote((scratch.path / "demo.err").string())
                         << " & p=$!\n"
                            "for i in $(seq 1800); do grep -qs ' shows ' " << Quote(events.string()) << " && break; sleep 0.1; done\n"
                            "id=$(xdotool search --class morvademo | head -1)\n"
                         << c.action
                         << "\n"
                            "for i in $(seq 1800); do kill -0 $p 2>/dev/null || break; sleep 0.1; done\n"
                            "kill -0 $p 2>/dev/null && { echo still running >&2; kill -KILL $p; }\n"
                            "wait $p\n";
    DemoRun run = RunScript(XvfbRun(scratch.path) + " bash " + Quote(inner.string()), scratch.path, 400);
    EXPECT_EQ(run.exit_code, c.code) << run.err << ReadFile(scratch.path / "demo.err");
  }
}

// ---- Options -------------------------------------------------------------------------------

TEST(HostileOptions, TheBoundWantsSecondsUnderTheVirtualClock) {
  ScratchDir scratch("hostile-options");
  const std::vector<std::vector<std::string>> bad = {
      {"--max-seconds", "0", "--frame-log", "x"},
      {"--max-seconds", "-5", "--frame-log", "x"},
      {"--max-seconds", "ten", "--frame-log", "x"},
      {"--max-seconds", "99999999999999", "--frame-log", "x"},
      {"--max-seconds", "60"},  // the live host has no bound: the window closes
  };
  for (const auto& args : bad) {
    DemoRun run = RunDemo(args, scratch.path);
    EXPECT_EQ(run.exit_code, 64) << args[1];
    EXPECT_NE(run.err.find("--max-seconds"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(scratch.path / "x"));
  }
  DemoRun help = RunDemo({"--help"}, scratch.path);
  for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  64 ", "\n  66 ", "\n  69 ", "\n  73 ", "\n  74 ",
                           "\n  75 ", "\n  100 ", "\n  129 ", "\n  130 ", "\n  131 ", "\n  141 ", "\n  142 ",
                           "\n  143 ", "\n  152 "})
    EXPECT_NE(help.out.find(code), std::string::npos) << "exit code" << code << " in --help";
}

// ---- Stops that must come through anything -----------------------------------------------

// A run blocked writing to a FIFO whose reader never reads: a stop signal
// ends it with its code and line, the file output beside it finished.
TEST(HostileBlocked, AStopSignalEndsARunBlockedWritingToAPipe) {
  struct Case {
    const char* streamed;  // the option on the FIFO
    const char* kept;      // the option on a file
    const char* signal;
    int code;
  } cases[] = {{"--frame-log", "--wav", "TERM", 143}, {"--wav", "--frame-log", "QUIT", 131},
               {"--frame-log", "--wav", "USR1", 138}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.streamed) + " SIG" + c.signal);
    ScratchDir scratch(std::string("hostile-blocked-") + c.signal);
    const fs::path data = scratch.CopyData();
    const fs::path fifo = scratch.path / "fifo", file = scratch.path / "kept";
    // The reader holds the FIFO open and never reads; once the run waits in
    // the kernel's pipe write, the signal comes. Job control on, so the
    // background run does not start with SIGINT and SIGQUIT ignored.
    DemoRun run = RunScript("set -m\nmkfifo " + Quote(fifo.string()) + "\nsleep 300 < " + Quote(fifo.string()) +
                                " & r=$!\n\"$DEMO\"" +
                                Args({"--data", data.string(), "--seed", "1", "--no-setup", "--pace", "none",
                                      c.streamed, fifo.string(), c.kept, file.string()}) +
                                " & p=$!\n"
                                "until grep -qs pipe_write /proc/$p/wchan; do kill -0 $p || break; sleep 0.01; done\n"
                                "kill -" + c.signal + " $p; wait $p; rc=$?; kill $r; exit $rc",
                            scratch.path, 120);
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_TRUE(ErrorLineWith(run.err, {std::string("SIG") + c.signal})) << run.err;
    if (std::string(c.kept) == "--wav") {
      ExpectHonestWav(file);
    } else {
      std::vector<FrameLogLine> frames = ReadFrameLog(file);
      ASSERT_FALSE(frames.empty());
      for (size_t i = 0; i + 1 < frames.size(); ++i) ASSERT_EQ(frames[i].r, long(i + 1)) << "line " << i + 1;
    }
    EXPECT_FALSE(fs::exists(file.string() + ".part"));
  }
}

// The same for the video: an ffmpeg that stops reading its frames leaves
// the run blocked on its pipe; a stop signal ends it, stops that ffmpeg and
// removes the unfinished video.
TEST(HostileBlocked, AStopSignalEndsARunBlockedOnAnEncoderThatStoppedReading) {
  ScratchDir scratch("hostile-blocked-video");
  const fs::path data = scratch.CopyData();
  const fs::path bin = scratch.path / "bin", out = scratch.path / "out";
  fs::create_directories(bin);
  fs::create_directories(out);
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexec sleep 300\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  DemoRun run = RunScript("PATH=" + Quote(bin.string()) + ":$PATH \"$DEMO\"" +
                              Args({"--data", data.string(), "--seed", "1", "--no-setup", "--pace", "none",
                                    "--render", (out / "v.mp4").string()}) +
                              " & p=$!\n"
                              "until grep -qs pipe_write /proc/$p/wchan; do kill -0 $p || break; sleep 0.01; done\n"
                              "kill -TERM $p; wait $p",
                          scratch.path, 120);
  EXPECT_EQ(run.exit_code, 143) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"SIGTERM", "video was removed"})) << run.err;
  EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
  EXPECT_EQ(ProcessesIn(data), 0) << "the stand-in ffmpeg was left running";
}

// The CPU time limit (a soft `ulimit -t`) sends SIGXCPU: an orderly stop.
TEST(HostileBlocked, TheCpuTimeLimitStopsTheRunInOrder) {
  ScratchDir scratch("hostile-cpu");
  const fs::path data = DataThatNeverEnds(scratch);
  const fs::path log = scratch.path / "frames.log";
  // A bound far past what one second of CPU time reaches.
  DemoRun run = RunScript("ulimit -S -t 1; \"$DEMO\"" + Args({"--data", data.string(), "--scenes", "tunnel1,torus",
                                                              "--pace", "none", "--seed", "1", "--no-setup",
                                                              "--max-seconds", "100000", "--frame-log",
                                                              log.string()}),
                          scratch.path, 300);
  EXPECT_EQ(run.exit_code, 152) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"SIGXCPU", "the frame log ends there"})) << run.err;
  std::vector<FrameLogLine> frames = ReadFrameLog(log);
  ASSERT_GT(frames.size(), 1u);
  EXPECT_EQ(frames.back().mode, 'T');
}

// A FIFO output with no reader yet: the run waits for one, and a signal
// then ends it with nothing written and the other outputs' old files kept.
TEST(HostileBlocked, ASignalWhileAFifoWaitsForItsReaderLeavesNothing) {
  ScratchDir scratch("hostile-fifo-wait");
  const fs::path data = scratch.CopyData();
  const fs::path fifo = scratch.path / "fifo", log = scratch.path / "old.log";
  std::ofstream(log) << "yesterday\n";
  DemoRun run = RunScript("mkfifo " + Quote(fifo.string()) + "\n\"$DEMO\"" +
                              Args({"--data", data.string(), "--no-setup", "--frame-log", log.string(), "--wav",
                                    fifo.string()}) +
                              " & p=$!\n"
                              "until [ -e " + Quote(log.string() + ".part") + " ]; do sleep 0.01; done\n"
                              "kill -HUP $p; wait $p",
                          scratch.path);
  EXPECT_EQ(run.exit_code, 129) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"SIGHUP", "no output"})) << run.err;
  EXPECT_EQ(ReadFile(log), "yesterday\n");
  EXPECT_FALSE(fs::exists(log.string() + ".part"));
}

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

// ---- Old files, temporary names, standard streams -------------------------------------------

// A run that fails leaves the files its outputs would have replaced as they
// were, and a file beside one that has the temporary's name is not the
// program's: it stays.
TEST(HostileOutputs, AFailedRunLeavesTheOldFiles) {
  ScratchDir scratch("hostile-old");
  const fs::path data = scratch.CopyData();
  const fs::path out = scratch.path / "out";
  fs::create_directories(out);
  std::ofstream(out / "afile") << "a file, not a directory\n";
  std::ofstream(out / "old.log") << "yesterday\n";
  std::ofstream(out / "old.log.part") << "the user's own\n";
  DemoRun run = RunScript("cd " + Quote(out.string()) + " && \"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", "none", "--no-setup", "--frame-log",
                                    "old.log", "--wav", "afile/x.wav"}),
                          scratch.path);
  EXPECT_EQ(run.exit_code, 73) << run.err;
  EXPECT_EQ(ReadFile(out / "old.log"), "yesterday\n");
  EXPECT_EQ(ReadFile(out / "old.log.part"), "the user's own\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
  // Finished, the same log replaces the old one; the user's file still stays.
  run = RunScript("cd " + Quote(out.string()) + " && \"$DEMO\"" +
                      Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                            "--frame-log", "old.log"}),
                  scratch.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFrameLog(out / "old.log").back().mode, 'T');
  EXPECT_EQ(ReadFile(out / "old.log.part"), "the user's own\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

// A file the user may write, in a directory that takes no new file, is
// written in place: the only way to write it (the frame log and a WAV,
// whose header is still filled in at the end).
TEST(HostileOutputs, AFileInADirectoryThatTakesNoNewFileIsWrittenInPlace) {
  ScratchDir scratch("hostile-locked");
  const fs::path data = scratch.CopyData();
  const fs::path locked = scratch.path / "locked";
  fs::create_directories(locked);
  for (const char* name : {"frames.log", "music.wav"}) {
    std::ofstream(locked / name) << "yesterday\n";
    if (Root()) {
      ASSERT_EQ(chown((locked / name).c_str(), 65534, 65534), 0);
    }
  }
  fs::permissions(scratch.path, fs::perms::all);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  DemoRun run = RunScript(AsUser() + "\"$DEMO\"" +
                              Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                                    "--frame-log", (locked / "frames.log").string(), "--wav",
                                    (locked / "music.wav").string()}),
                          scratch.path);
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFrameLog(locked / "frames.log").back().mode, 'T');
  ExpectHonestWav(locked / "music.wav");
  EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 2);
}

// An output on the file standard error goes to would have the program's
// lines written into it: refused with 64, as two outputs on one file are.
TEST(HostileOutputs, AnOutputOnStandardErrorsFileIsRefused) {
  ScratchDir scratch("hostile-stderr");
  const fs::path data = scratch.CopyData();
  const fs::path both = scratch.path / "both", err = scratch.path / "err";
  struct Case {
    const char* option;
    const char* path;
    std::string redirect;
    fs::path file;
  } cases[] = {
      {"--frame-log", "/dev/stdout", " >" + Quote(both.string()) + " 2>&1", both},
      {"--frame-log", "/dev/stderr", " 2>" + Quote(err.string()), err},
      {"--wav", "/dev/stderr", " 2>" + Quote(err.string()), err},
      {"--wav", err.c_str(), " 2>>" + Quote(err.string()), err},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.path + c.redirect);
    fs::remove(c.file);
    DemoRun run = RunScript("\"$DEMO\"" +
                                Args({"--data", data.string(), "--scenes", "none", "--pace", "none", "--no-setup",
                                      c.option, c.path}) +
                                c.redirect,
                            scratch.path);
    EXPECT_EQ(run.exit_code, 64);
    const std::string said = ReadFile(c.file);
    EXPECT_TRUE(ErrorLineWith(said, {c.option, "standard error"})) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// ---- The current directory ----------------------------------------------------------------

// Started from a directory that was removed, a relative output has no place:
// 66 and a line before anything is written, nothing in the data directory.
// Absolute outputs need no current directory and the run goes on.
TEST(HostileDirectory, ARemovedCurrentDirectoryStopsRelativeOutputsWith66) {
  ScratchDir scratch("hostile-cwd");
  const fs::path data = scratch.CopyData();
  const fs::path gone = scratch.path / "gone", log = scratch.path / "abs.log";
  fs::create_directories(gone);
  const auto before = std::distance(fs::directory_iterator(data), fs::directory_iterator());
  const std::string enter = "cd " + Quote(gone.string()) + " && rmdir " + Quote(gone.string()) + " && \"$DEMO\"";
  const std::vector<std::string> common = {"--data", data.string(), "--scenes", "none", "--pace", "none",
                                           "--no-setup"};
  DemoRun run = RunScript(enter + Args(common) + Args({"--frame-log", "rel.log"}), scratch.path);
  EXPECT_EQ(run.exit_code, 66) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"current directory"})) << run.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), before);
  fs::create_directories(gone);
  run = RunScript(enter + Args(common) + Args({"--frame-log", log.string()}), scratch.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFrameLog(log).back().mode, 'T');
}

// ---- Options -------------------------------------------------------------------------------

TEST(HostileOptions, StartScenesAndHelpThatCannotBeWritten) {
  ScratchDir scratch("hostile-options-more");
  struct Case {
    const char* what;
    std::string command;
    int code;
    std::vector<std::string> said;
  } cases[] = {
      {"--start on a scene --scenes leaves out",
       "\"$DEMO\" --scenes mask,light --start torus --frame-log x", 64, {"--start torus", "--scenes mask,light"}},
      {"--help on a full disk", "\"$DEMO\" --help >/dev/full", 74, {"help"}},
      {"--version on a full disk", "\"$DEMO\" --version >/dev/full", 74, {"version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoRun run = RunScript("cd " + Quote(scratch.path.string()) + " && " + c.command, scratch.path);
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_TRUE(ErrorLineWith(run.err, c.said)) << run.err;
    EXPECT_FALSE(fs::exists(scratch.path / "x"));
  }
}

// ---- The back key's restart record -------------------------------------------------------

// Only what the back key writes is taken: twelve whole numbers, each within
// its range; anything else is no record.
TEST(HostileRestart, OnlyTheBackKeysOwnRecordIsTaken) {
  struct Case {
    const char* record;
    bool taken;
  } cases[] = {
      {"1 10 20 640 480 0 1 44100 2 16 -6 0", true},
      {"0 0 0 0 0 1 -1 22050 1 8 0 1", true},  // no window place, No Sound
      {"1 0 0 640 480 0 0 0 2 16 0 0", false},      // a rate of 0
      {"1 0 0 640 480 0 0 44100 2 12 0 0", false},  // 12-bit samples
      {"1 0 0 640 480 0 0 44100 3 16 0 0", false},  // three channels
      {"1 0 0 0 480 0 0 44100 2 16 0 0", false},    // a window with no width
      {"1 0 0 640 480 0 0 44100 2 16 0 0 7", false},  // a thirteenth field
      {"1 0 0 640 480 0 0 44100 2 16 0", false},      // eleven
      {"1 0 0 640 480 0 0 99999999999999999999 2 16 0 0", false},
      {"1 0 0 640 480 0 0 44100 2 16 0 0x1", false},
      {" 1 0 0 640 480 0 0 44100 2 16 0 0", false},
      {"1  0 0 640 480 0 0 44100 2 16 0 0", false},
      {"1 0 0 640 480 0 0 44100 2 16 -99 0", false},  // below the volume keys' range
      {"", false},
  };
  for (const Case& c : cases) {
    int f[12] = {};
    std::vector<int*> fields;
    for (int& field : f) fields.push_back(&field);
    EXPECT_EQ(live::ParseRestartRecord(c.record, fields), c.taken) << "'" << c.record << "'";
  }
}

// A record that would reach the player with a rate of 0 is ignored with one
// line, and the run plays as a fresh one instead of dying in the player.
TEST(HostileRestart, ABadRecordIsIgnoredWithOneLine) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  ScratchDir scratch("hostile-restart");
  DemoRun run = RunScript("SDL_AUDIODRIVER=dummy MORVADEMO_RESTART='1 0 0 640 480 0 0 0 2 16 0 0' " +
                              LiveLeakOptions(scratch.path) + " " + XvfbRun() + " \"$DEMO\"" +
                              Args({"--data", DEMO_DATA_DIR, "--no-setup", "--start", "closing"}),
                          scratch.path, 120);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(ErrorLineWith(run.err, {"MORVADEMO_RESTART", "ignored"})) << run.err;
}

}  // namespace
