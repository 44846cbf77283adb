// The object renderer: the depth sort, the projection, the facing and
// coarse screen tests and the environment coordinates.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <vector>

#include "test_torus_fixtures.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"

using namespace torus_test;
using torus::Object;

namespace {

std::vector<int32_t> SortedOrder(const std::vector<int32_t>& keys) {
  Object.FaceCount = int16_t(keys.size());
  for (size_t f = 0; f < keys.size(); ++f) {
    Object.FaceDepth[f + 1] = keys[f];
    Object.FaceOrder[f + 1] = int32_t(f + 1);
  }
  torus::SortFaces(1, int32_t(keys.size()));
  return std::vector<int32_t>(Object.FaceOrder + 1, Object.FaceOrder + 1 + keys.size());
}

// Equal keys come out in the order Hoare's partition leaves them.
TEST(SortFaces, OrderOfHoaresPartition) {
  ObjectTables tables;
  struct Case {
    std::vector<int32_t> keys, order;
  };
  const Case cases[] = {
      {{5, 3, 5}, {2, 3, 1}},
      {{5, 5, 5}, {2, 3, 1}},
      {{7}, {1}},
      {{2, 1}, {2, 1}},
      {{1, 2}, {1, 2}},
      {{4, 4, 1, 4, -2147483647 - 1, 2147483647, 4}, {5, 3, 4, 7, 1, 2, 6}},
      {{3, 1, 2, 3, 1, 2, 3, 1}, {2, 5, 8, 6, 3, 7, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortedOrder(c.keys), c.order);
  EXPECT_TRUE(SortedOrder({}).empty());
}

TEST(SortFaces, KeysComeOutInOrder) {
  ObjectTables tables;
  std::vector<int32_t> keys(2500);
  uint32_t seed = 7;
  for (int32_t& k : keys) {
    seed = seed * 134775813u + 1u;
    k = int32_t(seed >> 22) - 512;
  }
  std::vector<int32_t> order = SortedOrder(keys);
  for (size_t k = 1; k < order.size(); ++k) {
    ASSERT_LE(keys[size_t(order[k - 1] - 1)], keys[size_t(order[k] - 1)]) << k;
  }
  std::sort(order.begin(), order.end());
  for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], int32_t(k + 1));
}

// Keys already in order, either way, split off one face per partition: the
// sort must not need a call per face. Run on a 64 KB stack.
TEST(SortFaces, SortedKeysDoNotRecurseDeeply) {
  ObjectTables tables;
  for (int direction : {1, -1}) {
    Object.FaceCount = 2500;
    for (int f = 1; f <= 2500; ++f) {
      Object.FaceDepth[f] = direction * f;
      Object.FaceOrder[f] = f;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void*) -> void* {
                    torus::SortFaces(1, 2500);
                    return nullptr;
                  },
                  nullptr),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    for (int k = 1; k <= 2500; ++k) {
      ASSERT_EQ(Object.FaceOrder[k], direction > 0 ? k : 2501 - k) << direction << " " << k;
    }
  }
}

constexpr uint8_t kBackground = 0xEE;

// A frame to draw into and an environment map whose texel (u, v) is
// (u + 2 v) mod 200 + 1, never the background.
struct Renderer : ::testing::Test {
  ObjectTables tables;
  std::vector<uint8_t> frame = std::vector<uint8_t>(65000, kBackground);
  std::vector<uint8_t> env_map = std::vector<uint8_t>(65535);
  void SetUp() override {
    for (size_t i = 0; i < env_map.size(); ++i) {
      env_map[i] = uint8_t((i % 320 + 2 * (i / 320)) % 200 + 1);
    }
    torus::TextureList[torus::kEnvMapTexture] = env_map.data();
    torus::RenderBuffer = frame.data();
  }
  void TearDown() override {
    torus::TextureList[torus::kEnvMapTexture] = nullptr;
    torus::RenderBuffer = nullptr;
  }
  uint8_t Texel(int u, int v) const { return env_map[size_t(v) * 320 + u]; }
  uint8_t Pixel(int x, int y) const { return frame[size_t(y) * 320 + x]; }
  int DrawnCount() const {
    return int(std::count_if(frame.begin(), frame.end(), [](uint8_t p) { return p != kBackground; }));
  }
  // Vertices at Z = 500 with zOffset -500 keep their X and Y as screen
  // positions; each vertex's normal is (n, n / 2, 0) for its number n.
  void ScreenFaces(const std::vector<Point3>& screen, const std::vector<Corners>& faces) {
    Object.VertexCount = int16_t(screen.size());
    Object.FaceCount = int16_t(faces.size());
    for (size_t i = 0; i < screen.size(); ++i) {
      SetPoint(Object.WorkVertices, int(i + 1), {screen[i].x, screen[i].y, 500});
      SetPoint(Object.RotatedNormals, int(i + 1), {int32_t(i + 1), int32_t(i + 1) / 2, 0});
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      Object.Faces[f + 1] = {int16_t(faces[f].a), int16_t(faces[f].b), int16_t(faces[f].c)};
    }
  }
};

TEST_F(Renderer, Projection) {
  Object.VertexCount = 3;
  Object.FaceCount = 0;
  SetPoint(Object.WorkVertices, 1, {100, 50, 0});
  SetPoint(Object.WorkVertices, 2, {-7, 9, 500});     // D = 0: kept
  SetPoint(Object.WorkVertices, 3, {300, -300, 256}); // D = -244
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(GetPoint(Object.WorkVertices, 1), (Point3{109, 75, 0}));
  EXPECT_EQ(GetPoint(Object.WorkVertices, 2), (Point3{-7, 9, 500}));
  EXPECT_EQ(GetPoint(Object.WorkVertices, 3), (Point3{160 - 314, 100 + 314, 256}));
  EXPECT_EQ(DrawnCount(), 0);
}

TEST_F(Renderer, FacingTestBothWindings) {
  ScreenFaces({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}});
  torus::DrawObject(-500, 160, 100);
  EXPECT_GT(DrawnCount(), 0);
  std::fill(frame.begin(), frame.end(), kBackground);
  ScreenFaces({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 3, 2}});
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(DrawnCount(), 0);
  // Edge-on (w = 0) is dropped too.
  ScreenFaces({{10, 10, 0}, {20, 20, 0}, {30, 30, 0}}, {{1, 2, 3}});
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(DrawnCount(), 0);
}

// Only C's x and y and A's x and y are tested, each against its own bound.
TEST_F(Renderer, CoarseScreenTest) {
  struct Case {
    Point3 a, b, c;
    bool drawn;
  };
  const Case cases[] = {
      {{100, 100, 0}, {150, 100, 0}, {-300, 150, 0}, false},
      {{100, 100, 0}, {150, 100, 0}, {-299, 150, 0}, true},
      {{100, 150, 0}, {0, 150, 0}, {150, -300, 0}, false},
      {{100, 150, 0}, {0, 150, 0}, {150, -299, 0}, true},
      {{620, 150, 0}, {100, 150, 0}, {100, 100, 0}, false},
      {{619, 150, 0}, {100, 150, 0}, {100, 100, 0}, true},
      {{200, 500, 0}, {100, 100, 0}, {300, 100, 0}, false},
      {{200, 499, 0}, {100, 100, 0}, {300, 100, 0}, true},
      {{100, 100, 0}, {5000, 100, 0}, {100, 150, 0}, true},
  };
  for (const Case& c : cases) {
    std::fill(frame.begin(), frame.end(), kBackground);
    ScreenFaces({c.a, c.b, c.c}, {{1, 2, 3}});
    torus::DrawObject(-500, 160, 100);
    EXPECT_EQ(DrawnCount() > 0, c.drawn) << c.a << c.b << c.c;
  }
}

// u = 2 X + 100 and v = 2 Y + 100 of each corner's rotated normal.
TEST_F(Renderer, EnvironmentCoordinatesFromNormals) {
  ScreenFaces({{50, 50, 0}, {150, 50, 0}, {50, 150, 0}}, {{1, 2, 3}});
  for (int i = 1; i <= 3; ++i) SetPoint(Object.RotatedNormals, i, {10, -20, 33});
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(Pixel(60, 60), Texel(120, 60));
  EXPECT_EQ(Pixel(100, 51), Texel(120, 60));
  // A normal of (-50, 50) at A: texel (0, 200) there.
  ScreenFaces({{50, 50, 0}, {150, 50, 0}, {50, 150, 0}}, {{1, 2, 3}});
  SetPoint(Object.RotatedNormals, 1, {-50, 50, 0});
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(Pixel(50, 50), Texel(0, 200));
}

// Faces are drawn from the smallest depth key up: the nearer face, listed
// first, covers the farther one where they overlap.
TEST_F(Renderer, NearerFacesDrawnLast) {
  Object.VertexCount = 6;
  Object.FaceCount = 2;
  const Point3 model[6] = {{0, 0, 10}, {100, 0, 10}, {0, 100, 10},
                           {-20, -20, 0}, {80, -20, 0}, {-20, 80, 0}};
  for (int i = 0; i < 6; ++i) {
    SetPoint(Object.WorkVertices, i + 1, model[i]);
    SetPoint(Object.RotatedNormals, i + 1, i < 3 ? Point3{-40, -40, 0} : Point3{40, 40, 0});
  }
  Object.Faces[1] = {1, 2, 3};
  Object.Faces[2] = {4, 5, 6};
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(Object.FaceDepth[1], 10);
  EXPECT_EQ(Object.FaceDepth[2], 0);
  EXPECT_EQ(Object.FaceOrder[1], 2);
  EXPECT_EQ(Object.FaceOrder[2], 1);
  // Model (10, 10) is inside both faces; it lands near (155, 95).
  EXPECT_EQ(Pixel(155, 95), Texel(20, 20));
  EXPECT_EQ(Pixel(168, 108), Texel(180, 180));  // only the far face
}

TEST_F(Renderer, NoFacesNothingDrawn) {
  ScreenFaces({{50, 50, 0}, {150, 50, 0}, {50, 150, 0}}, {});
  Object.FaceOrder[1] = 77;
  torus::DrawObject(-500, 160, 100);
  EXPECT_EQ(DrawnCount(), 0);
  EXPECT_EQ(Object.FaceOrder[1], 77);
}

}  // namespace
