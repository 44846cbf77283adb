// The picture warp's wave tables, warp, overlay and closing slide; then the
// whole scene in the demo under the virtual clock, frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "demo_run.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/wobble.h"
#include "support/pcx_fixture.h"
#include "support/scene_frames.h"
#include "support/test_host.h"

using namespace wobble;

namespace {

using test_host::OnPace;
using test_host::PaceCalls;

class WobbleTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    WobbleSource = WobbleCanvas = WobbleOverlay = nullptr;
  }

  std::vector<uint8_t> source_, canvas_, overlay_;
  test_host::Active host_;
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
        uint8_t want = x >= 150  ? before[y * 320 + x - 2]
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

// ---- The whole scene, frame by frame -------------------------------------------

using scene_frames::KeyedPalette;
using scene_frames::Span;
using Frame = FrameLogLine;

void WritePcx(const std::filesystem::path& path, const std::vector<uint8_t>& pixels, int palette_key) {
  pcx_fixture::Write(path, pcx_fixture::Picture(320, 200, pixels, KeyedPalette(palette_key)));
}

std::set<long> VideoChanges(const std::vector<Frame>& frames, long from, long to) {
  return scene_frames::Changes(frames, from, to, false);
}

std::set<long> operator|(std::set<long> a, const std::set<long>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class WobbleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = scene_frames::FixtureData(dir_.path);
    std::vector<uint8_t> picture(64000), overlay(64000), black(64000, 0);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        picture[y * 320 + x] = uint8_t((x * 7 + y * 11) % 250 + 1);
        overlay[y * 320 + x] = (x + y) % 9 == 0 ? 200 : 0;
      }
    }
    WritePcx(data_ / "dqmorva1.pcx", picture, 1);
    WritePcx(data_ / "dqmorva2.pcx", overlay, 2);
    WritePcx(data_ / "greet.pcx", picture, 3);
    black_ = scene_frames::LogCrc(black);
    palette_ = scene_frames::DacCrc(KeyedPalette(1));
  }

  std::vector<Frame> Run(std::vector<std::string> extra) {
    DemoRun run;
    auto frames = RunSceneFrames("wobble", data_, dir_.path, extra, run);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_GT(frames.size(), 2200u);
    return frames;
  }

  ScratchDir dir_{"wobble-run"};
  std::filesystem::path data_;
  std::string black_, palette_;
};

// FrameCount n is first counted at R 63 + 2n. The first frame is drawn at
// tick 741 and shown at R 1546, one every tick after; the frame of tick 1005
// ends the loop and the slide's 81 steps, one a frame, cover it at once.
TEST_F(WobbleRun, FramesFromTick741ThenTheSlide) {
  auto f = Run({});
  EXPECT_EQ(f[64].video, black_);  // colour 0 of the new palette until the first frame
  EXPECT_EQ(f[64].dac, palette_);
  EXPECT_EQ(VideoChanges(f, 65, 2200), Span(1546, 2072, 2) | Span(2074, 2155));
  EXPECT_EQ(f[1546].frame_count, 741);
  EXPECT_EQ(f[2073].frame_count, 1005);
  EXPECT_EQ(f[2155].video, black_);  // the driver's clear after the scene
  for (long r = 64; r <= 2155; ++r) ASSERT_EQ(f[r].dac, palette_) << "R " << r;
}

// Esc is tested after each frame: held while the frame of R 1701 is tested it
// ends the loop there; held only at R 1700, between two tests, it is missed.
TEST_F(WobbleRun, EscEndsTheLoopAfterTheFrameAndTheSlideStillRuns) {
  auto held = Run({"--hold-esc", "1700-1701"});
  EXPECT_EQ(VideoChanges(held, 65, 1900), Span(1546, 1700, 2) | Span(1702, 1783));
  EXPECT_EQ(held[1783].video, black_);
  auto missed = Run({"--hold-esc", "1700-1700"});
  EXPECT_EQ(VideoChanges(missed, 65, 2200), Span(1546, 2072, 2) | Span(2074, 2155));
}

TEST_F(WobbleRun, UnpacedSlideEndsWithinOneFrame) {
  auto f = Run({"--pace", "none"});
  EXPECT_EQ(VideoChanges(f, 65, 2200), Span(1546, 2072, 2) | std::set<long>{2074});
  EXPECT_EQ(f[2074].video, black_);
  auto held = Run({"--pace", "none", "--hold-esc", "1600-1650"});
  EXPECT_EQ(VideoChanges(held, 65, 1800), Span(1546, 1600, 2) | std::set<long>{1602});
}

}  // namespace
