// The torus scene under the virtual clock: loading, the frame table, the
// duration and Esc, and the release of its blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "driver/driver.h"
#include "gfx/gfx.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "test_torus_fixtures.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"
#include "torus/rotate.h"
#include "torus/torus.h"
#include "torus/torus_scene.h"

using namespace torus_test;
using torus::Object;

namespace {

// What the retrace routine saw after each frame was drawn.
struct Shown {
  int32_t angle_x, angle_y, angle_z, centre_y;
  std::vector<uint8_t> screen;
};
std::map<int32_t, Shown> Frames;

void Record() {
  if (torus::FrameNumber > 0 && !Frames.count(torus::FrameNumber)) {
    Frames[torus::FrameNumber] = {torus::AngleX, torus::AngleY, torus::AngleZ, torus::CentreY,
                                  std::vector<uint8_t>(VideoMemory, VideoMemory + 64000)};
  }
}

void RecordingTick() {
  FrameTick();
  Record();
}

// The scene, and its last frame as it is left on the screen.
void RunScene(int32_t duration) {
  torus::TorusScene(duration);
  Record();
}

struct TorusSceneRun : InScratchDir {
  void SetUp() override {
    InScratchDir::SetUp();
    std::vector<uint8_t> env(64000), backdrop(64000);
    for (int i = 0; i < 64000; ++i) {
      env[size_t(i)] = uint8_t((i % 320) / 4 + (i / 320) / 4 * 3);
      backdrop[size_t(i)] = uint8_t(200 + (i / 320) % 50);
    }
    Write("donutenv.pcx", Pcx(env));
    Write("donutpoh.pcx", Pcx(backdrop));
    Write("toruss.psv", ObjectFile(Torus(16, 8, 90, 35)));
    Frames.clear();
    torus::FrameNumber = 0;
    SetGraphicsMode();
    StartTimer(RecordingTick);
  }
  void TearDown() override {
    StopTimer();
    KeyboardSet(0);
    InScratchDir::TearDown();
  }
};

// Frame f turns by (2f, 180 + 4f, 180 + 4f) degrees, stands at zOffset
// -RotCos[4f mod 360] - 500, and from frame 142 on moves 6 rows down a frame.
TEST_F(TorusSceneRun, FrameTable) {
  RunScene(180);
  ASSERT_EQ(Frames.size(), 181u);
  EXPECT_EQ(Frames.rbegin()->first, 181);
  for (const auto& [f, shown] : Frames) {
    EXPECT_EQ(shown.angle_x, 2 * f % 360) << f;
    EXPECT_EQ(shown.angle_y, (180 + 4 * f) % 360) << f;
    EXPECT_EQ(shown.angle_z, (180 + 4 * f) % 360) << f;
  }
  // CentreY as left for the next frame: frame 142 draws at 106, 181 at 340.
  EXPECT_EQ(Frames[140].centre_y, 100);
  EXPECT_EQ(Frames[141].centre_y, 106);
  EXPECT_EQ(Frames[180].centre_y, 340);
  EXPECT_EQ(torus::Backdrop, nullptr);
  EXPECT_EQ(torus::RenderBuffer, nullptr);

  // Draw the frames again from the table and compare what was shown.
  torus::LoadTorusScene();
  torus::BuildRotationTables();
  EXPECT_EQ(-torus::RotCos[4] - 500, -755);
  for (int32_t f : {1, 2, 45, 90, 141, 142, 160, 181}) {
    int32_t centre_y = 100 + 6 * std::max(0, f - 141);
    int32_t angle_x = 2 * f % 360, angle_yz = (180 + 4 * f) % 360;
    CopyBuffer(torus::Backdrop, torus::RenderBuffer);
    torus::RotatePoints(Object.ModelVertices, Object.WorkVertices, angle_x, angle_yz, angle_yz);
    torus::RotatePoints(Object.VertexNormals, Object.RotatedNormals, angle_x, angle_yz, angle_yz);
    torus::DrawObject(-torus::RotCos[4 * f % 360] - 500, 160, centre_y);
    EXPECT_TRUE(std::memcmp(torus::RenderBuffer, Frames[f].screen.data(), 64000) == 0) << f;
    // By the last frame the torus has slid off the bottom of the screen.
    EXPECT_EQ(std::memcmp(torus::Backdrop, Frames[f].screen.data(), 64000) == 0, f == 181) << f;
  }
  torus::FreeTorusScene();
}

TEST_F(TorusSceneRun, DurationZeroOrLessDrawsOneFrame) {
  for (int32_t duration : {0, -5}) {
    Frames.clear();
    RunScene(duration);
    EXPECT_EQ(Frames.size(), 1u) << duration;
  }
  Frames.clear();
  RunScene(3);
  EXPECT_EQ(Frames.size(), 4u);
}

TEST_F(TorusSceneRun, EscHeldDrawsOneFrame) {
  KeyboardSet(kScanEsc);
  RunScene(180);
  EXPECT_EQ(Frames.size(), 1u);
  EXPECT_EQ(torus::EnvMap, nullptr);
}

// The environment picture's palette is set, the environment map's bytes
// from row 200 on are 0, and the backdrop and the object are loaded.
TEST_F(TorusSceneRun, Load) {
  torus::LoadTorusScene();
  EXPECT_EQ(Pc.dac[3 * 10], 40 / 4);
  EXPECT_EQ(Pc.dac[3 * 10 + 1], 245 / 4);
  EXPECT_EQ(torus::TextureList[torus::kEnvMapTexture], torus::EnvMap);
  EXPECT_EQ(torus::EnvMap[319 + 320 * 199], uint8_t(79 + 49 * 3));
  for (uint32_t i = 64000; i < torus::kEnvMapBytes; ++i) ASSERT_EQ(torus::EnvMap[i], 0) << i;
  EXPECT_EQ(torus::Backdrop[320 * 7], 207);
  EXPECT_EQ(Object.VertexCount, 128);
  EXPECT_EQ(Object.FaceCount, 256);
  // The outermost vertex of the first ring points out along X.
  EXPECT_EQ(GetPoint(Object.VertexNormals, 1), (Point3{50, 0, 0}));
  torus::FreeTorusScene();
}

}  // namespace
