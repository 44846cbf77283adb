// The triangle filler: corner order, the three shapes, clipping, the stop
// below row 199 and the texel addressing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "torus/filler.h"

using torus::TriangleVertex;

namespace {

constexpr uint8_t kUntouched = 0xEE;

// A texture whose bytes never equal kUntouched, and a 65000-byte frame
// buffer block to draw into (the 1000 bytes past the frame must stay).
struct Filler : ::testing::Test {
  std::vector<uint8_t> texture = std::vector<uint8_t>(65535);
  std::vector<uint8_t> frame = std::vector<uint8_t>(65000, kUntouched);
  void SetUp() override {
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t(1 + (i * 7 + i / 320) % 200);
    torus::TextureList[torus::kEnvMapTexture] = texture.data();
  }
  void TearDown() override {
    torus::TextureList[torus::kEnvMapTexture] = nullptr;
    for (size_t i = 64000; i < frame.size(); ++i) ASSERT_EQ(frame[i], kUntouched) << i;
  }
  uint8_t Texel(int u, int v) const { return texture[size_t(v) * 320 + u]; }
  uint8_t Pixel(int x, int y) const { return frame[size_t(y) * 320 + x]; }
  void Fill(TriangleVertex a, TriangleVertex b, TriangleVertex c) {
    torus::FillTriangle(a, b, c, torus::kEnvMapTexture, frame.data());
  }
  // The columns drawn in row y, as [first, last + 1), or {0, 0} if none.
  std::pair<int, int> Drawn(int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < 320; ++x) {
      if (Pixel(x, y) == kUntouched) continue;
      if (first < 0) first = x;
      last = x;
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
  }
  int DrawnCount() const {
    return int(std::count_if(frame.begin(), frame.begin() + 64000,
                             [](uint8_t p) { return p != kUntouched; }));
  }
};

// Flat top, u running one texel per pixel along each row: rows 10..13 hold
// 4, 3, 2, 1 pixels, the texels of columns 0.. of texture row 0; row 14,
// where the edges meet, is empty.
TEST_F(Filler, FlatTopOneTexelPerPixel) {
  Fill({10, 10, 0, 0}, {14, 10, 4, 0}, {10, 14, 0, 0});
  for (int y = 10; y <= 13; ++y) {
    ASSERT_EQ(Drawn(y), (std::pair{10, 24 - y})) << y;
    for (int x = 10; x < 24 - y; ++x) EXPECT_EQ(Pixel(x, y), Texel(x - 10, 0)) << x << "," << y;
  }
  EXPECT_EQ(DrawnCount(), 10);
}

// The general shape: edge b starts again at the middle corner.
TEST_F(Filler, MiddleCornerRestartsTheShortEdge) {
  Fill({10, 1, 0, 0}, {14, 3, 0, 0}, {10, 5, 0, 0});
  EXPECT_EQ(Drawn(1), (std::pair{0, 0}));
  EXPECT_EQ(Drawn(2), (std::pair{10, 12}));
  EXPECT_EQ(Drawn(3), (std::pair{10, 14}));
  EXPECT_EQ(Drawn(4), (std::pair{10, 12}));
  EXPECT_EQ(Drawn(5), (std::pair{0, 0}));
  EXPECT_EQ(DrawnCount(), 8);
  EXPECT_EQ(Pixel(11, 3), Texel(0, 0));
}

// Flat bottom with v running down the rows: row y reads texture row y - 20.
TEST_F(Filler, FlatBottomTexelRows) {
  Fill({40, 20, 0, 0}, {20, 30, 0, 10}, {60, 30, 0, 10});
  for (int y = 21; y <= 30; ++y) {
    std::pair<int, int> span = Drawn(y);
    ASSERT_LT(span.first, span.second) << y;
    EXPECT_EQ(Pixel(span.first, y), Texel(0, y - 20)) << y;
  }
  EXPECT_EQ(Drawn(30), (std::pair{20, 60}));
}

TEST_F(Filler, EveryOrderFillsTheSamePixels) {
  const std::array<TriangleVertex, 3> corners = {
      TriangleVertex{37, 12, 5, 90}, TriangleVertex{-25, 150, 180, 20},
      TriangleVertex{290, 77, 60, 200}};
  std::array<int, 3> order = {0, 1, 2};
  Fill(corners[0], corners[1], corners[2]);
  const std::vector<uint8_t> first = frame;
  EXPECT_GT(DrawnCount(), 10000);
  while (std::next_permutation(order.begin(), order.end())) {
    std::fill(frame.begin(), frame.end(), kUntouched);
    Fill(corners[order[0]], corners[order[1]], corners[order[2]]);
    EXPECT_EQ(frame, first) << order[0] << order[1] << order[2];
  }
}

// On one row, the span runs between the first two corners of the stable
// order; the third is ignored.
TEST_F(Filler, AllCornersOnOneRow) {
  Fill({10, 50, 0, 0}, {30, 50, 0, 0}, {100, 50, 0, 0});
  EXPECT_EQ(Drawn(50), (std::pair{10, 30}));
  std::fill(frame.begin(), frame.end(), kUntouched);
  Fill({100, 50, 0, 0}, {30, 50, 0, 0}, {10, 50, 0, 0});
  EXPECT_EQ(Drawn(50), (std::pair{30, 100}));
  EXPECT_EQ(DrawnCount(), 70);
}

TEST_F(Filler, BottomOfTheScreenStopsTheTriangle) {
  Fill({10, 200, 0, 0}, {50, 260, 0, 0}, {90, 210, 0, 0});
  EXPECT_EQ(DrawnCount(), 0);
  // Rows 190..260: drawn down to 199; the block past the frame stays.
  Fill({10, 190, 0, 0}, {50, 260, 0, 0}, {90, 195, 0, 0});
  EXPECT_GT(Drawn(199).second, 0);
  EXPECT_EQ(Drawn(189), (std::pair{0, 0}));
}

TEST_F(Filler, RowZeroAndTheRightBorder) {
  Fill({0, 0, 0, 0}, {100, 0, 0, 0}, {50, 0, 0, 0});
  EXPECT_EQ(DrawnCount(), 0);
  Fill({300, 0, 0, 0}, {400, 20, 0, 0}, {300, 20, 0, 0});
  for (int y = 1; y <= 20; ++y) EXPECT_LE(Drawn(y).second, 319) << y;
  EXPECT_EQ(Drawn(20), (std::pair{300, 319}));
  EXPECT_EQ(Drawn(0), (std::pair{0, 0}));
}

// Left of the screen the span starts at column 0 with u moved on by the
// clipped width, so the texture keeps its place.
TEST_F(Filler, LeftClipKeepsTheTextureInPlace) {
  Fill({-20, 10, 0, 5}, {40, 10, 60, 5}, {-20, 70, 0, 5});
  EXPECT_EQ(Drawn(11).first, 0);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(Pixel(x, 11), Texel(x + 20, 5)) << x;
}

TEST_F(Filler, DrawSpanColumnsAndTexels) {
  torus::DrawSpan(10, 14, 7, 3 * 64, 2 * 64, 64, 0, frame.data(), texture.data());
  EXPECT_EQ(Drawn(7), (std::pair{10, 14}));
  for (int x = 10; x < 14; ++x) EXPECT_EQ(Pixel(x, 7), Texel(x - 7, 2));
  // The offset (204 * 320 + 255) is 65535, past the block: 65534 is read.
  torus::DrawSpan(20, 21, 8, 255 * 64, 204 * 64, 0, 0, frame.data(), texture.data());
  EXPECT_EQ(Pixel(20, 8), texture[65534]);
  // Offsets wrap modulo 65536: (205 * 320 + 1) is 65601, read at 65.
  torus::DrawSpan(20, 21, 9, 1 * 64, 205 * 64, 0, 0, frame.data(), texture.data());
  EXPECT_EQ(Pixel(20, 9), texture[65]);
  // u wraps as a 16-bit word: 0xFFC0 + 64 = 0, column 1023 then column 0.
  torus::DrawSpan(30, 32, 10, int16_t(0xFFC0), 0, 64, 0, frame.data(), texture.data());
  EXPECT_EQ(Pixel(30, 10), texture[1023]);
  EXPECT_EQ(Pixel(31, 10), Texel(0, 0));
  // A clipped start advances u in 16 bits: -(-2) * 0x7000 wraps to 0xE000.
  torus::DrawSpan(-2, 1, 11, 0, 0, 0x7000, 0, frame.data(), texture.data());
  EXPECT_EQ(Pixel(0, 11), texture[0xE000 >> 6]);
  // Texel value 0 is written like any other.
  texture[321] = 0;
  torus::DrawSpan(40, 41, 12, 64, 64, 0, 0, frame.data(), texture.data());
  EXPECT_EQ(Pixel(40, 12), 0);
  // Nothing on row 0, nor when x1 >= x2 after clipping.
  torus::DrawSpan(10, 20, 0, 0, 0, 0, 0, frame.data(), texture.data());
  torus::DrawSpan(330, 400, 13, 0, 0, 0, 0, frame.data(), texture.data());
  torus::DrawSpan(-50, -1, 14, 0, 0, 0, 0, frame.data(), texture.data());
  EXPECT_EQ(Drawn(0), (std::pair{0, 0}));
  EXPECT_EQ(Drawn(13), (std::pair{0, 0}));
  EXPECT_EQ(Drawn(14), (std::pair{0, 0}));
}

// Corners far above the screen: the edges step over the rows that cannot
// draw, and rows whose 16-bit word lands on the screen do draw, as the
// span's row goes out as a word.
TEST_F(Filler, RowsGoOutAsWords) {
  // Rows -65636..150, 2000 pixels wide all the way down: rows -65535..-65337
  // go out as rows 1..199, so rows 151..199 are drawn too.
  Fill({-1000, -65636, 0, 0}, {1000, -65636, 0, 0}, {0, 150, 0, 0});
  EXPECT_EQ(Drawn(1), (std::pair{0, 319}));
  EXPECT_EQ(Drawn(180), (std::pair{0, 319}));
  // Rows whose word lands below the frame buffer draw nothing.
  std::fill(frame.begin(), frame.end(), kUntouched);
  Fill({-1000, -65536 + 250, 0, 0}, {1000, -65536 + 250, 0, 0}, {0, -65536 + 260, 0, 0});
  EXPECT_EQ(DrawnCount(), 0);
}

}  // namespace
