// The mask scene: its tables, the light source's path, the ray walk, the two
// ray kinds with their saturating adds, the halving and the turning rays;
// through the demo itself, the scene's start, its frame count and Esc.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "demo_run.h"
#include "gfx/pcx.h"
#include "scenes/mask.h"
#include "support/scene_frames.h"

using namespace mask;

namespace {

// Glow and mask blocks of the scene's size, cleared, owned by the test.
class MaskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    glow_.assign(kMaskBlockBytes, 0);
    mask_.assign(kMaskBlockBytes, 0);
    GlowBuffer = glow_.data();
    MaskPicture = mask_.data();
    BuildRayTables();
  }
  uint8_t& Glow(int x, int y) { return glow_[y * 320 + x]; }
  uint8_t& Mask(int x, int y) { return mask_[y * 320 + x]; }

  std::vector<uint8_t> glow_;
  std::vector<uint8_t> mask_;
};

using Points = std::vector<std::pair<int, int>>;

Points Walk(int x1, int y1, int x2, int y2) {
  Points points;
  WalkRay(x1, y1, x2, y2, [&points](int32_t p) { points.emplace_back(p % 320, p / 320); });
  return points;
}

TEST(RayTables, QuarterTurnsAndFirstEntries) {
  BuildRayTables();
  const int16_t first[] = {0, 3, 6, 9, 13};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RaySin[i], first[i]) << i;
  EXPECT_EQ(RaySin[1024], RaySin[0]);
  EXPECT_EQ(RayCos[1024], RayCos[0]);
  EXPECT_EQ(RayCos[0], 512);
  EXPECT_EQ(RaySin[256], 512);
  EXPECT_EQ(RayCos[256], 0);
  EXPECT_EQ(RaySin[512], 0);
  EXPECT_EQ(RayCos[512], -512);
  EXPECT_EQ(RaySin[768], -512);
  for (int i = 0; i <= 1024; ++i) {
    EXPECT_EQ(RaySin[i], -RaySin[(1024 - i) % 1024]) << i;  // odd
    EXPECT_EQ(RayCos[i], RaySin[(i + 256) % 1024]) << i;     // a quarter turn ahead
  }
}

TEST(MaskOrigin, WavingPathFromTheLeftEdge) {
  BuildRayTables();
  StartRays();
  EXPECT_EQ(OriginX, 0);
  EXPECT_EQ(OriginY, 100);
  const int16_t path[] = {104, 108, 111, 115, 117, 119, 120, 121};
  for (int16_t expected : path) {
    MoveOrigin();
    EXPECT_EQ(OriginY, expected) << "at x " << OriginX;
  }
  std::vector<int16_t> rows;
  for (int frame = 9; frame <= 161; ++frame) {
    MoveOrigin();
    rows.push_back(OriginY);
    EXPECT_GE(OriginY, 79);
    EXPECT_LE(OriginY, 121);
  }
  EXPECT_EQ(OriginX, 322);
  for (size_t i = 32; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 32]) << i;
  // The truncating division: the bottom of the wave (RaySin -512) is 79, not 78.
  EXPECT_EQ(*std::min_element(rows.begin(), rows.end()), 79);
}

TEST(RayWalk, PointsOfEachKind) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    Points points;
  };
  const Case cases[] = {
      {"x-major, end left out", 1, 1, 6, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
      {"x-major leftwards", 10, 5, 7, 4, {{10, 5}, {9, 5}, {8, 4}}},
      {"y-major upwards", 20, 20, 21, 16, {{20, 20}, {20, 19}, {21, 18}, {21, 17}}},
      {"|dx| = |dy| is y-major: the diagonal", 5, 5, 8, 2, {{5, 5}, {6, 4}, {7, 3}}},
      {"no length, no point", 9, 9, 9, 9, {}},
      {"stops at column 0", 3, 50, -40, 50, {{3, 50}, {2, 50}, {1, 50}}},
      {"stops at row 199", 30, 197, 30, 400, {{30, 197}, {30, 198}}},
      {"a start outside never enters", 0, 50, 20, 50, {}},
      {"a start at column 319 never enters", 319, 10, 100, 30, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(c.x1, c.y1, c.x2, c.y2), c.points) << c.what;
}

TEST_F(MaskFixture, GlowRayAddsAPlusOfThree) {
  GlowRay(10, 10, 11, 10);  // plots (10, 10) only
  EXPECT_EQ(Glow(10, 10), 3);
  EXPECT_EQ(Glow(11, 10), 3);
  EXPECT_EQ(Glow(9, 10), 3);
  EXPECT_EQ(Glow(10, 11), 3);
  EXPECT_EQ(Glow(10, 9), 3);
  EXPECT_EQ(Glow(11, 11), 0);
  EXPECT_EQ(Glow(12, 10), 0);
}

TEST_F(MaskFixture, SaturationLimits) {
  // Centre then the four neighbours; below the limit a byte grows, at it
  // the byte stays.
  struct Case {
    uint8_t before, glow_after, beam_after;
  };
  const Case centre[] = {{247, 250, 254}, {248, 251, 248}, {251, 254, 251}, {252, 252, 252},
                         {254, 254, 254}, {0, 3, 7}};
  const Case neighbour[] = {{251, 254, 254}, {252, 252, 252}, {253, 253, 253}, {249, 252, 252}};
  for (const Case& c : centre) {
    Glow(50, 50) = c.before;
    GlowRay(50, 50, 51, 50);
    EXPECT_EQ(Glow(50, 50), c.glow_after) << "glow centre from " << int(c.before);
    Glow(50, 50) = c.before;
    BeamRay(50, 50, 51, 50);
    EXPECT_EQ(Glow(50, 50), c.beam_after) << "beam centre from " << int(c.before);
  }
  for (const Case& c : neighbour) {
    for (int side = 0; side < 2; ++side) {
      Glow(60, 61) = c.before;  // below the centre (60, 60)
      Glow(59, 60) = c.before;  // left of it
      if (side == 0) GlowRay(60, 60, 61, 60);
      if (side == 1) BeamRay(60, 60, 61, 60);
      const uint8_t expected = side == 0 ? c.glow_after : c.beam_after;
      EXPECT_EQ(Glow(60, 61), expected) << "below, from " << int(c.before) << " side " << side;
      EXPECT_EQ(Glow(59, 60), expected) << "left, from " << int(c.before) << " side " << side;
    }
  }
}

TEST_F(MaskFixture, NoGlowAboveTheTopUnderAFullScene) {
  StartRays();
  for (int frame = 0; frame < 40; ++frame) {
    MoveOrigin();
    for (int again = 0; again < 30; ++again) CastRays();  // pile up without halving
  }
  for (int p = 0; p < 64000; ++p) ASSERT_LE(glow_[p], 254) << p;
  EXPECT_EQ(*std::max_element(glow_.begin(), glow_.begin() + 64000), 254);
}

TEST_F(MaskFixture, MaskedOriginStopsOnlyTheGlowRay) {
  Mask(100, 100) = 1;
  GlowRay(100, 100, 100, 90);
  for (int p = 0; p < 64000; ++p) ASSERT_EQ(glow_[p], 0) << p;
  BeamRay(100, 100, 100, 90);
  // The masked centre adds nothing; the walk goes on past it.
  EXPECT_EQ(Glow(100, 100), 3);  // only the plus of the point above
  EXPECT_EQ(Glow(101, 100), 0);
  EXPECT_EQ(Glow(100, 99), 7 + 3);
  EXPECT_EQ(Glow(100, 91), 7 + 3);
  EXPECT_EQ(Glow(100, 90), 3);  // the end point is not plotted
}

TEST_F(MaskFixture, BeamRayTestsOnlyTheCentre) {
  Mask(20, 21) = 5;  // under the plus, not under the centre
  Mask(21, 20) = 5;
  BeamRay(20, 20, 20, 19);  // plots (20, 20) only
  EXPECT_EQ(Glow(20, 20), 7);
  EXPECT_EQ(Glow(20, 21), 3);
  EXPECT_EQ(Glow(21, 20), 3);
  Mask(40, 40) = 255;  // a masked point in the middle of a walk is skipped
  BeamRay(38, 40, 43, 40);
  EXPECT_EQ(Glow(39, 40), 7 + 3);
  EXPECT_EQ(Glow(40, 40), 3 + 3);
  EXPECT_EQ(Glow(41, 40), 7 + 3);
  EXPECT_EQ(Glow(40, 39), 0);
}

TEST_F(MaskFixture, HalveGlowRoundsDownAndKeepsTheTail) {
  const uint8_t before[] = {0, 1, 2, 3, 254, 255, 128, 129};
  for (int i = 0; i < 8; ++i) glow_[63992 + i] = before[i];
  glow_[64000] = 200;
  HalveGlow();
  const uint8_t after[] = {0, 0, 1, 1, 127, 127, 64, 64};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(glow_[63992 + i], after[i]) << int(before[i]);
  EXPECT_EQ(glow_[64000], 200);
}

TEST_F(MaskFixture, RaysTurnAtTheirOwnSpeed) {
  StartRays();
  for (int i = 0; i < kRayCount; ++i) EXPECT_EQ(RayAngle[i], 173 * i);
  OriginX = 400;  // off screen: nothing is drawn, only the angles move
  OriginY = 100;
  for (int frame = 1; frame <= 3; ++frame) CastRays();
  EXPECT_EQ(RayAngle[0], 0);
  EXPECT_EQ(RayAngle[80], 173 * 80 + 3 * 160);
  RayAngle[1] = 16382;  // lands on a full turn: kept, read at index 1024
  RayAngle[2] = 16383;  // passes it: reduced
  RayAngle[3] = 16384;
  CastRays();
  EXPECT_EQ(RayAngle[1], 16384);
  EXPECT_EQ(RayAngle[2], 3);
  EXPECT_EQ(RayAngle[3], 6);
  for (int p = 0; p < 64000; ++p) ASSERT_EQ(glow_[p], 0) << p;
}

TEST_F(MaskFixture, FullTurnDrawsLikeAngleZero) {
  // A ray at angle 16384 walks the table's entry 1024, straight up like 0.
  StartRays();
  OriginX = 160;
  OriginY = 100;
  for (int i = 0; i < kRayCount; ++i) RayAngle[i] = -2 * i;  // every ray lands on 0
  CastRays();
  std::vector<uint8_t> at_zero = glow_;
  glow_.assign(kMaskBlockBytes, 0);
  for (int i = 0; i < kRayCount; ++i) RayAngle[i] = 16384 - 2 * i;  // and now on 16384
  CastRays();
  for (int i = 1; i < kRayCount; ++i) EXPECT_EQ(RayAngle[i], 16384);
  EXPECT_EQ(glow_, at_zero);
}

// ---- Through the demo ------------------------------------------------------------

namespace fs = std::filesystem;

// The frame log of a --scenes mask run.
std::vector<FrameLogLine> RunMask(std::vector<std::string> extra = {}) {
  ScratchDir dir("mask-run");
  const fs::path log = dir.path / "frames.log";
  std::vector<std::string> args = {"--data", DEMO_DATA_DIR, "--scenes", "mask", "--seed", "1",
                                   "--no-setup", "--frame-log", log.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  const DemoRun run = RunDemo(args, dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return ReadFrameLog(log);
}

// The frame log's CRC of the DAC once the mask picture's palette is set.
std::string MaskDacCrc() {
  const std::string file = ReadFile(fs::path(DEMO_DATA_DIR) / "maski.pcx");
  if (file.size() < 769) return "";
  std::string dac = file.substr(file.size() - 768);
  for (char& c : dac) c = char(uint8_t(c) >> 2);
  return scene_frames::LogCrc(dac);
}

// A picture of the scene as the log shows it: the retrace step that first
// shows it, FrameCount then, and its CRC.
struct Shown {
  long step;
  int tick;
  std::string video;
};

// The pictures shown under the mask palette, one entry each, the cleared
// screen the palette is set on left out.
std::vector<Shown> MaskFramesShown(const std::vector<FrameLogLine>& log) {
  const std::string mask_dac = MaskDacCrc();
  std::vector<Shown> shown;
  std::string cleared, last;
  for (const auto& line : log) {
    if (line.dac != mask_dac) continue;
    if (cleared.empty()) cleared = last = line.video;
    if (line.video != last && line.video != cleared) {
      shown.push_back({line.r, int(line.frame_count), line.video});
    }
    last = line.video;
  }
  return shown;
}

// The scene draws 161 frames; the driver clears the screen as soon as it
// returns, before the next retrace, so the last one is never on display.
TEST(MaskRun, StartsAfterTick1325AndDrawsDurationPlusOneFrames) {
  const std::vector<Shown> shown = MaskFramesShown(RunMask());
  ASSERT_EQ(shown.size(), 160u);
  for (size_t n = 0; n < shown.size(); ++n) {
    EXPECT_EQ(shown[n].tick, 1326 + int(n)) << n;
    EXPECT_EQ(shown[n].step, shown[0].step + 2 * long(n)) << n;
  }
  // The same frames composed here from the mask picture: each one is shown
  // before it is halved.
  std::vector<uint8_t> glow(kMaskBlockBytes, 0), mask(kMaskBlockBytes, 0);
  ReadPcx((fs::path(DEMO_DATA_DIR) / "maski.pcx").c_str(), mask.data(), kMaskBlockBytes);
  GlowBuffer = glow.data();
  MaskPicture = mask.data();
  BuildRayTables();
  StartRays();
  for (size_t n = 0; n < shown.size(); ++n) {
    MoveOrigin();
    CastRays();
    ASSERT_EQ(scene_frames::LogCrc(glow.data(), 64000), shown[n].video) << "frame " << n + 1;
    HalveGlow();
  }
}

// Esc is looked at once a frame, after it is shown: held from the retrace
// step after which frame 10 is drawn, it ends the scene after frame 10, so
// frames 1..9 are the ones on display, the same as in a run without Esc.
TEST(MaskRun, EscEndsItAfterTheFrameInHand) {
  const std::vector<Shown> full = MaskFramesShown(RunMask());
  ASSERT_GE(full.size(), 10u);
  const long frame_10_drawn = full[9].step - 1;
  const std::vector<Shown> shown = MaskFramesShown(
      RunMask({"--hold-esc", std::to_string(frame_10_drawn) + "-100000"}));
  ASSERT_EQ(shown.size(), 9u);
  for (size_t n = 0; n < shown.size(); ++n) EXPECT_EQ(shown[n].video, full[n].video) << n;
}

}  // namespace
