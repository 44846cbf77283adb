// The picture warp's wave tables, warp, overlay and closing slide.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "gfx/gfx.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/wobble.h"

namespace {

int PaceCalls = 0;
std::function<void()> OnPace;

void TestIdle() { FrameCount.fetch_add(1); }
void TestPace() {
  ++PaceCalls;
  if (OnPace) OnPace();
}
void Nothing() {}

const Host kTickHost = {
    "wobble-test", TestIdle, TestIdle, [](uint32_t) {}, TestPace, [](void (*)()) {}, Nothing,
    [](const AudioFormat&, AudioRender) { return false; }, Nothing, [] { return int64_t(0); },
    Nothing, Nothing, [](const char**, int) { return 0; }, [](int) {}, false};

class WobbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_host_ = ActiveHost;
    ActiveHost = &kTickHost;
    PaceCalls = 0;
    OnPace = nullptr;
    source_.assign(kWobbleBufferBytes, 0);
    canvas_.assign(kWobbleBufferBytes, 0);
    overlay_.assign(kWobbleBufferBytes, 0);
    WobbleSource = source_.data();
    WobbleCanvas = canvas_.data();
    WobbleOverlay = overlay_.data();
    // Every pixel of the source differs from its neighbours in both directions.
    for (uint32_t p = 0; p < kWobbleBufferBytes; ++p) WobbleSource[p] = uint8_t(p % 253);
    BuildWaveTables(64, 4);
  }
  void TearDown() override {
    OnPace = nullptr;
    ActiveHost = saved_host_;
    WobbleSource = WobbleCanvas = WobbleOverlay = nullptr;
  }

  std::vector<uint8_t> source_, canvas_, overlay_;
  const Host* saved_host_ = nullptr;
};

TEST_F(WobbleTest, WaveTables) {
  const uint8_t row_start[16] = {4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8};
  const uint8_t column_start[16] = {8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 5, 5, 4};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(RowWave[i], row_start[i]) << "RowWave[" << i << "]";
    EXPECT_EQ(ColumnWave[i], column_start[i]) << "ColumnWave[" << i << "]";
  }
  for (int i = 0; i < 256; ++i) {
    ASSERT_LE(RowWave[i], 8);
    ASSERT_LE(ColumnWave[i], 8);
    ASSERT_EQ(RowWave[i], RowWave[i % 64]) << i;  // four whole periods
    ASSERT_EQ(ColumnWave[i], ColumnWave[i % 64]) << i;
  }
  EXPECT_EQ(RowWave[16], 8);
  EXPECT_EQ(RowWave[48], 0);
  EXPECT_EQ(ColumnWave[32], 0);
  // Only the low byte is kept.
  BuildWaveTables(64, 200);
  EXPECT_EQ(RowWave[16], uint8_t(400));
  EXPECT_EQ(ColumnWave[0], uint8_t(400));
}

// Source row RowWave[phase + x] + y - 4, source column ColumnWave[phase + y] +
// x - 4, for rows 70..194 and columns 154..316 only; the 16-bit phase wraps.
TEST_F(WobbleTest, WarpReadsTheRippledSourceInsideItsRectangle) {
  const uint16_t phases[] = {1, 2, 77, 255, 256, 65535};
  for (uint16_t phase : phases) {
    SCOPED_TRACE(testing::Message() << "phase " << phase);
    std::memset(WobbleCanvas, 0xEE, kWobbleBufferBytes);
    WarpPhase = phase;
    WarpFrame();
    for (uint32_t p = 0; p < kWobbleBufferBytes; ++p) {
      int x = int(p % 320), y = int(p / 320);
      uint8_t want = 0xEE;
      if (y >= 70 && y <= 194 && x >= 154 && x <= 316) {
        int sr = RowWave[(phase + x) % 256] + y - 4;
        int sc = ColumnWave[(phase + y) % 256] + x - 4;
        want = WobbleSource[sr * 320 + sc];
      }
      ASSERT_EQ(WobbleCanvas[p], want) << "(" << x << ", " << y << ")";
    }
  }
}

// At column 316 a column wave of 8 gives source column 320: the first pixel
// of the next source row, not a clamped or wrapped column.
TEST_F(WobbleTest, WarpColumn320ReadsTheNextRow) {
  WarpPhase = 1;
  const int y = 127;  // ColumnWave[128] = 8
  ASSERT_EQ(ColumnWave[(WarpPhase + y) % 256], 8);
  int sr = RowWave[(WarpPhase + 316) % 256] + y - 4;
  WarpFrame();
  EXPECT_EQ(WobbleCanvas[y * 320 + 316], WobbleSource[(sr + 1) * 320]);
  EXPECT_NE(WobbleSource[(sr + 1) * 320], WobbleSource[sr * 320 + 319]);
}

TEST_F(WobbleTest, PasteOverlayCopiesNonZeroPixelsFromItsFirstRow) {
  for (uint32_t p = 0; p < kWobbleBufferBytes; ++p) WobbleOverlay[p] = uint8_t(p % 3 ? p % 97 : 0);
  const int firsts[] = {0, 100, 175, 176, 255};
  for (int first : firsts) {
    SCOPED_TRACE(testing::Message() << "first row " << first);
    std::memset(WobbleCanvas, 0xEE, kWobbleBufferBytes);
    PasteOverlay(uint8_t(first));
    for (uint32_t p = 0; p < kWobbleBufferBytes; ++p) {
      int x = int(p % 320), y = int(p / 320);
      bool inside = y >= first && y <= 175 && x >= 120;
      uint8_t want = inside && WobbleOverlay[p] != 0 ? WobbleOverlay[p] : 0xEE;
      ASSERT_EQ(WobbleCanvas[p], want) << "(" << x << ", " << y << ")";
    }
  }
}

// Each of the 81 steps moves the screen's left block (columns 0..149) two
// rows down and everything from column 148 on two columns right, and the
// top of the left block keeps the undistorted picture.
TEST_F(WobbleTest, ClosingSlideMovesBothBlocksEachStep) {
  std::vector<uint8_t> picture(WobbleSource, WobbleSource + 64000);
  for (int p = 0; p < 64000; ++p) VideoMemory[p] = uint8_t((p * 7) % 251);
  std::vector<uint8_t> before(VideoMemory, VideoMemory + 64000);
  bool all_good = true;
  OnPace = [&] {
    for (int y = 0; y < 200 && all_good; ++y) {
      for (int x = 0; x < 320 && all_good; ++x) {
        uint8_t want = x >= 150   ? before[y * 320 + x - 2]
                       : y >= 40 ? before[(y - 2) * 320 + x]
                                 : picture[y * 320 + x];
        if (VideoMemory[y * 320 + x] != want) {
          ADD_FAILURE() << "step " << PaceCalls << ", pixel (" << x << ", " << y << ")";
          all_good = false;
        }
      }
    }
    before.assign(VideoMemory, VideoMemory + 64000);
  };
  ClosingSlide();
  EXPECT_EQ(PaceCalls, 81);
  EXPECT_TRUE(all_good);
}

}  // namespace
