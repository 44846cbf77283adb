// Hostile use of the outputs: outputs that collide, cannot be created or
// written, go to a pipe or to standard error's file, closed standard
// descriptors, and the old files a failed run must leave as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "driver/driver.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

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
  fs::create_directories(out);
  // The video stops before ffmpeg is started.
  const std::string failing_ffmpeg = StandInFfmpeg(scratch.path / "bin", "exit 1\n");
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
    DemoRun run = RunScript("cd " + Quote(out.string()) + " && " + failing_ffmpeg + "\"$DEMO\"" + Args({"--data", data.string(), "--no-setup"}) + Args(c.options),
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
  run = RunScript("cd " + Quote(out.string()) + " && " + failing_ffmpeg + "\"$DEMO\"" +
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

}  // namespace
