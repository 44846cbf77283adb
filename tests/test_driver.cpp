// The driver's whole run under the virtual clock, its frame clock and its
// failure paths, as a user sees them.
#include <gtest/gtest.h>

#include <map>

#include "demo_run.h"
#include "driver/driver.h"
#include "gfx/gfx.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

TEST(FrameTick, AdvancesOnEverySecondCall) {
  int32_t start = FrameCount.load();
  FrameTick();
  EXPECT_EQ(FrameCount.load(), start);  // (toggle state carries over: even number of calls so far)
  for (int i = 0; i < 9; ++i) FrameTick();
  EXPECT_EQ(FrameCount.load(), start + 5);
}

struct LogLine {
  long r;
  char mode;
  long frame_count;
  std::string row, video, dac;
};

static std::vector<LogLine> ParseLog(const fs::path& path) {
  std::vector<LogLine> lines;
  for (const auto& text : ReadLines(path)) {
    std::istringstream in(text);
    LogLine l;
    in >> l.r >> l.mode >> l.frame_count >> l.row >> l.video >> l.dac;
    lines.push_back(l);
  }
  return lines;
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

  auto lines = ParseLog(log1);
  ASSERT_GT(lines.size(), 63u);
  for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i].r, long(i + 1));
  for (int i = 0; i < 63; ++i) EXPECT_EQ(lines[i].mode, 'T') << i;
  EXPECT_EQ(lines[63].mode, 'G');
  EXPECT_EQ(lines.back().mode, 'T');
  EXPECT_EQ(lines.back().row, "-");
  EXPECT_EQ(lines[lines.size() - 2].mode, 'T');
  EXPECT_NE(lines[63].row, "-");  // the music plays from the first graphics frame
}
