// The rotation tables and the three-step integer rotation.
#include <gtest/gtest.h>

#include "test_torus_fixtures.h"
#include "torus/object.h"
#include "torus/rotate.h"

using namespace torus_test;
using torus::Object;
using torus::RotCos;
using torus::RotSin;

namespace {

// Entries are 256 times the cosine or sine, rounded to nearest: sin 4° gives 17.86 and is stored
// as 18, where truncation would give 17. Index 360 has an entry of its own, so each table needs at
// least 361.
TEST(RotationTables, RoundedQuarterTurns) {
  torus::BuildRotationTables();
  struct Case {
    int degrees, cos, sin;
  };
  const Case cases[] = {{0, 256, 0},    {1, 256, 4},     {4, 255, 18},   {30, 222, 128},
                        {45, 181, 181}, {60, 128, 222},  {90, 0, 256},   {135, -181, 181},
                        {180, -256, 0}, {270, 0, -256},  {359, 256, -4}, {360, 256, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(RotCos[c.degrees], c.cos) << c.degrees;
    EXPECT_EQ(RotSin[c.degrees], c.sin) << c.degrees;
  }
}

struct Rotation : ::testing::Test {
  ObjectTables tables;
  void SetUp() override { torus::BuildRotationTables(); }
  // Takes the angles in RotatePoints' own order X, Z, Y. It overwrites VertexCount and entry 1,
  // the first one turned, so a test that needs several vertices fills the tables itself.
  Point3 Turn(Point3 p, int x_angle, int z_angle, int y_angle) {
    Object.VertexCount = 1;
    SetPoint(Object.ModelVertices, 1, p);
    torus::RotatePoints(Object.ModelVertices, Object.WorkVertices, x_angle, z_angle, y_angle);
    return GetPoint(Object.WorkVertices, 1);
  }
};

// The angles come as X, Z, Y; the turns are made about X, then Y, then Z;
// every step truncates toward zero.
TEST_F(Rotation, StepsInOrderWithTruncation) {
  struct Case {
    Point3 p;
    int x, z, y;
    Point3 turned;
  };
  // {1, 1, 1} shows that both products are added before the division: z = (181 + 181) / 256 = 1,
  // while dividing each first would give 0. The last case starts at the 16-bit limits and ends at
  // x = 46014, so results need a wider type.
  const Case cases[] = {
      {{123, -456, 789}, 0, 0, 0, {123, -456, 789}},
      {{100, 0, 0}, 0, 0, 90, {0, 0, -100}},
      {{0, 100, 0}, 90, 0, 0, {0, 0, 100}},
      {{100, 0, 0}, 0, 90, 0, {0, 100, 0}},
      {{1, 1, 1}, 45, 0, 0, {1, 0, 1}},
      {{0, -1, 0}, 45, 0, 0, {0, 0, 0}},        // -181 / 256 gives 0
      {{0, -300, 0}, 1, 0, 0, {0, -300, -4}},   // -1200 / 256 gives -4
      {{100, 0, 0}, 0, 90, 90, {0, 0, -100}},   // Y before Z: Z then finds x = 0
      {{0, 100, 0}, 0, 90, 90, {-100, 0, 0}},
      {{0, 100, 0}, 90, 0, 90, {100, 0, 0}},    // X before Y
      {{32767, -32768, 32767}, 33, 77, 301, {46014, -1926, 33046}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Turn(c.p, c.x, c.z, c.y), c.turned) << c.p << " by " << c.x << ", " << c.z << ", " << c.y;
  }
}

TEST_F(Rotation, TurnsEntriesOneToVertexCountOnly) {
  Object.VertexCount = 2;
  SetPoint(Object.ModelVertices, 1, {10, 20, 30});
  SetPoint(Object.ModelVertices, 2, {-5, 0, 7});
  SetPoint(Object.ModelVertices, 3, {1, 1, 1});
  // A marker past VertexCount. Turned by mistake, entry 3 would become {-1, 1, -1}.
  SetPoint(Object.WorkVertices, 3, {9, 9, 9});
  torus::RotatePoints(Object.ModelVertices, Object.WorkVertices, 0, 0, 180);
  EXPECT_EQ(GetPoint(Object.WorkVertices, 1), (Point3{-10, 20, -30}));
  EXPECT_EQ(GetPoint(Object.WorkVertices, 2), (Point3{5, 0, -7}));
  EXPECT_EQ(GetPoint(Object.WorkVertices, 3), (Point3{9, 9, 9}));
  // The model points must survive the call, since each new turn starts from them.
  EXPECT_EQ(GetPoint(Object.ModelVertices, 1), (Point3{10, 20, 30}));
}

}  // namespace
