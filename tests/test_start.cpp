// --start under the virtual clock: the outputs are the plain run's from the
// frame it lands on, R numbers kept; a scene's name lands on its first
// picture.
#include <gtest/gtest.h>

#include <sstream>

#include "demo_run.h"
#include "support/scene_frames.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> FrameLogOf(const std::vector<std::string>& options, const fs::path& scratch,
                             const std::string& name, DemoRun* run = nullptr) {
  auto log = scratch / (name + ".log");
  std::vector<std::string> args = {"--seed", "1", "--frame-log", log.string(), "--data", DEMO_DATA_DIR};
  args.insert(args.end(), options.begin(), options.end());
  DemoRun done = RunDemo(args, scratch);
  EXPECT_EQ(done.exit_code, 0) << done.err;
  if (run) *run = done;
  return ReadLines(log);
}

// Whether `tail` is `plain` from its own first R on.
::testing::AssertionResult PlainFromItsFirstFrame(const std::vector<std::string>& plain,
                                                  const std::vector<std::string>& tail) {
  if (tail.empty()) return ::testing::AssertionFailure() << "empty frame log";
  long first = std::stol(tail[0]);
  if (first < 1 || size_t(first) + tail.size() - 1 != plain.size())
    return ::testing::AssertionFailure() << "begins at R " << first << " with " << tail.size()
                                         << " lines; the plain run has " << plain.size();
  for (size_t i = 0; i < tail.size(); ++i)
    if (tail[i] != plain[size_t(first - 1) + i])
      return ::testing::AssertionFailure() << "line " << tail[i] << " is " << plain[size_t(first - 1) + i]
                                           << " in the plain run";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(StartOption, MomentsBeginOnTheirFrame) {
  ScratchDir dir("start-moments");
  auto plain = FrameLogOf({}, dir.path, "plain");
  struct Case {
    const char* start;
    long first;  // the frame on screen then: R shows from R / 70 s
  } cases[] = {{"0", 1}, {"20", 1400}, {"37.5", 2625}, {"0.015", 1}, {"61.999", 4339}};
  for (const Case& c : cases) {
    auto tail = FrameLogOf({"--start", c.start}, dir.path, "tail");
    ASSERT_FALSE(tail.empty()) << c.start;
    EXPECT_EQ(std::stol(tail[0]), c.first) << c.start;
    EXPECT_TRUE(PlainFromItsFirstFrame(plain, tail)) << c.start;
  }
}

// A scene's first picture: in a run of that scene alone, the first frame of
// graphics that is not the cleared screen (the closing picture's in a run of
// no scene). In the whole run it lands where the scene shows first too.
TEST(StartOption, SceneNamesBeginOnTheirFirstPicture) {
  ScratchDir dir("start-scenes");
  const std::string cleared = scene_frames::LogCrc(std::string(64000, '\0'));
  auto whole = FrameLogOf({}, dir.path, "whole");
  for (std::string scene : {"title", "wobble", "tunnel1", "mask", "tunnel2", "torus", "light", "closing"}) {
    std::string alone = scene == "closing" ? "none" : scene;
    auto plain = FrameLogOf({"--scenes", alone}, dir.path, "plain");
    long first = 0;
    for (const std::string& line : plain) {
      std::istringstream in(line);
      std::string r, mode, frame_count, row, video;
      in >> r >> mode >> frame_count >> row >> video;
      if (mode == "G" && video != cleared) {
        first = std::stol(r);
        break;
      }
    }
    auto tail = FrameLogOf({"--scenes", alone, "--start", scene}, dir.path, "tail");
    ASSERT_FALSE(tail.empty()) << scene;
    EXPECT_EQ(std::stol(tail[0]), first) << scene;
    EXPECT_TRUE(PlainFromItsFirstFrame(plain, tail)) << scene;
    EXPECT_TRUE(PlainFromItsFirstFrame(whole, FrameLogOf({"--start", scene}, dir.path, "tail"))) << scene;
  }
}

// The sound begins with the frame: the WAV is the plain WAV from the music
// heard during that frame on (the music starts with displayed frame 64).
TEST(StartOption, TheSoundBeginsWithTheFrame) {
  ScratchDir dir("start-sound");
  auto plain_wav = dir.path / "plain.wav", tail_wav = dir.path / "tail.wav";
  FrameLogOf({"--scenes", "none", "--wav", plain_wav.string()}, dir.path, "plain");
  auto tail = FrameLogOf({"--scenes", "none", "--start", "5", "--wav", tail_wav.string()}, dir.path, "tail");
  ASSERT_EQ(std::stol(tail[0]), 350);
  const std::string plain_sound = ReadFile(plain_wav).substr(44), tail_sound = ReadFile(tail_wav).substr(44);
  const size_t skipped = size_t(350 - 64) * 630 * 4;
  ASSERT_GT(plain_sound.size(), skipped);
  EXPECT_EQ(tail_sound, plain_sound.substr(skipped));
}

TEST(StartOption, TheVideoBeginsWithTheFrame) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  ScratchDir dir("start-video");
  auto video = dir.path / "tail.mkv";
  auto tail = FrameLogOf({"--scenes", "none", "--start", "5", "--render", video.string()}, dir.path, "tail");
  std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=nb_read_frames -of csv=p=0 '" + video.string() + "' >'" +
                    (dir.path / "frames.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Every displayed frame from the landing on, the last line's screen aside.
  EXPECT_EQ(std::stol(ReadFile(dir.path / "frames.txt")), long(tail.size()) - 1);
}

TEST(StartOption, PastTheEndOfTheRunSaysSo) {
  ScratchDir dir("start-past");
  DemoRun run;
  auto tail = FrameLogOf({"--scenes", "none", "--start", "60", "--png-frames", "5"}, dir.path, "tail", &run);
  ASSERT_EQ(tail.size(), 1u);  // only the screen as the program leaves it
  EXPECT_EQ(tail[0].substr(0, 4), "688 ");
  EXPECT_NE(run.err.find("morvademo: the run ended at 00:09, before the moment --start asks for"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("frame 5 was not written"), std::string::npos) << run.err;
}

TEST(HostOptions, HelpListsEveryKey) {
  ScratchDir dir("help-keys");
  DemoRun help = RunDemo({"--help"}, dir.path);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* key : {"Space, Pause", "PageDown, N", "PageUp, B", "+ and -", "  M ", "Esc (held)",
                          "F11, Alt+Enter", "F12", "closing the window", "--start SECONDS|SCENE"})
    EXPECT_NE(help.out.find(key), std::string::npos) << key;
}
