// Hostile starts: options out of range or with nowhere to write, a removed
// current directory, a restart record the back key did not write, and the
// seed with the scenes that use it skipped.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/live/live_private.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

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
