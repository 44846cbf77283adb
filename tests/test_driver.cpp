// The driver's whole run under the virtual clock, its frame clock and its
// failure paths, as a user sees them.
#include <gtest/gtest.h>

#include <map>

#include "demo_run.h"
#include "driver/driver.h"
#include "gfx/gfx.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

TEST(FrameTick, AdvancesOnEverySecondCall) {
  // Whatever the toggle's state, ten calls advance by five and any two
  // consecutive calls by exactly one.
  int32_t start = FrameCount.load();
  for (int i = 0; i < 10; ++i) FrameTick();
  EXPECT_EQ(FrameCount.load(), start + 5);
  for (int i = 0; i < 2; ++i) FrameTick();
  EXPECT_EQ(FrameCount.load(), start + 6);
}

// The whole run with every scene returning at once except the driver's own
// steps, twice: the banner, the music, the closing picture and the fades.
TEST(DriverRun, DriverStepsFrameExactAndRepeatable) {
  ScratchDir dir("driver-run");
  auto log1 = dir.path / "a.log", log2 = dir.path / "b.log";
  // "--scenes title" with the title scene absent would still be a scene; use
  // a list that names no scene's own steps so only the driver's show.
  DemoRun run = RunDemo({"--frame-log", log1.string(), "--seed", "1", "--scenes", "none",
                         "--data", DEMO_DATA_DIR},
                        dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  DemoRun again = RunDemo({"--frame-log", log2.string(), "--seed", "1", "--scenes", "none",
                           "--data", DEMO_DATA_DIR},
                          dir.path);
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_EQ(ReadFile(log1), ReadFile(log2));

  std::string farewell = "...ja Morvakell\xC3\xA4kin on asiaa!\n";
  ASSERT_GE(run.out.size(), farewell.size());
  EXPECT_EQ(run.out.substr(run.out.size() - farewell.size()), farewell);
  EXPECT_EQ(run.out.substr(0, 38), "Initializing ULMUNIT by RQX^KOLB...OK\n");

  auto lines = ReadFrameLog(log1);
  ASSERT_GT(lines.size(), 63u);
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i].r, long(i + 1));
  for (int i = 0; i < 63; ++i) EXPECT_EQ(lines[i].mode, 'T') << i;
  EXPECT_EQ(lines[63].mode, 'G');
  EXPECT_EQ(lines.back().mode, 'T');
  EXPECT_EQ(lines.back().row, "-");
  EXPECT_NE(lines[63].row, "-");  // the music plays from the first graphics frame

  // With no scene: two fades of 128 frames (after the torus and the light
  // steps), the closing picture from R 320 held exactly 120 ticks, its fade
  // of 128 frames, then the text screen with the farewell line.
  ASSERT_EQ(lines.size(), 688u);
  EXPECT_EQ(lines[63].frame_count, 0);
  EXPECT_NE(lines[319].video, lines[318].video);  // R 320: the picture is up
  long tick_mark = lines[318].frame_count;
  EXPECT_EQ(tick_mark, 128);
  EXPECT_EQ(lines[557].frame_count, tick_mark + 119);  // R 558 still held
  EXPECT_EQ(lines[558].frame_count, tick_mark + 120);  // R 559 ends the hold
  EXPECT_EQ(lines[560].dac, lines[559].dac);            // R 560, 561: first level's waits
  EXPECT_NE(lines[561].dac, lines[560].dac);            // R 562: level 63 shows
  EXPECT_EQ(lines[686].mode, 'G');
  EXPECT_EQ(lines[687].mode, 'T');
}

TEST(HostOptions, BadOptionsPrintOneLineAndTheUsage) {
  ScratchDir dir("options");
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},          {"--seed"},           {"--seed", "x1"},        {"--seed", "4294967296"},
      {"--pace", "fast"},   {"--scenes", "intro"}, {"--scenes", "title,"}, {"--hold-esc", "9-3"},
      {"--hold-esc", "5"},  {"--png-frames", "0"}, {"--render", "a.avi"},  {"--scale", "0"},
      {"--no-setup=yes"},   {"--hold-esc", "1-2"},  // needs the virtual clock
      {"--start", "x"},     {"--start", "-3"},     {"--start", "1.2345"},  {"--start", "2."},
      {"--start", "none"},  {"--start", "mask,torus"},
  };
  for (const auto& args : bad) {
    DemoRun run = RunDemo(args, dir.path);
    EXPECT_EQ(run.exit_code, 64) << args[0];
    EXPECT_EQ(run.err.rfind("morvademo: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: morvademo [options]"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
  DemoRun help = RunDemo({"--help"}, dir.path);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: morvademo [options]\n", 0), 0u);
  DemoRun version = RunDemo({"--version"}, dir.path);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("morvademo ", 0), 0u);
}

TEST(MemoryBlocks, TooLargeABlockIsRuntimeError203) {
  EXPECT_EXIT(GetMem(65536), ::testing::ExitedWithCode(203), "morvademo: .*65535");
  EXPECT_EXIT(
      {
        std::atexit([] { std::fprintf(stderr, "[%.17s]", reinterpret_cast<const char*>(Pc.text_char)); });
        GetMem(70000);
      },
      ::testing::ExitedWithCode(203), "\\[Runtime error 203\\]");
}

TEST(Generator, FollowsTheLinearCongruence) {
  RandSeed = 0;
  EXPECT_EQ(Random(100), uint16_t((uint64_t(1) * 100) >> 32));
  EXPECT_EQ(RandSeed, 1u);
  EXPECT_EQ(Random(6), uint16_t((uint64_t(134775814u) * 6) >> 32));
  RandSeed = 0xFFFFFFFFu;
  Random(1);
  EXPECT_EQ(RandSeed, uint32_t(0xFFFFFFFFu * 134775813u + 1u));
}
