// Stops from outside: signals in the middle of a run, while ffmpeg
// finishes or while a write is blocked on a pipe, the CPU time limit, and
// the live host with no display, a killed window, Ctrl+C typed into it and
// a hang-up.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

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
  const fs::path out = scratch.path / "out", finishing = scratch.path / "finishing";
  fs::create_directories(out);
  const std::string hanging_ffmpeg = StandInFfmpeg(scratch.path / "bin",
                                                   "for a; do last=$a; done\n"
                                                   "cat >/dev/null\n"
                                                   "echo partial > \"$last\"; touch " +
                                                       Quote(finishing.string()) + "; exec sleep 30\n");
  const fs::path video = out / "run.mp4";
  DemoRun run = RunScript(hanging_ffmpeg + "\"$DEMO\"" +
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
  const fs::path out = scratch.path / "out";
  fs::create_directories(out);
  const std::string stalled_ffmpeg = StandInFfmpeg(scratch.path / "bin", "exec sleep 300\n");
  DemoRun run = RunScript(stalled_ffmpeg + "\"$DEMO\"" +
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

}  // namespace
