// The live host's arithmetic, without a window or a sound card: key codes,
// the device's sample formats, the 70 Hz deadlines, the heard position, the
// letterbox, and the text screen's font.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/live/live.h"
#include "platform/screen.h"

TEST(LiveKeys, ScanCodesOfTheKeysTheDemoAndTheDialogueRead) {
  struct Case {
    int sdl;
    uint8_t pc;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},
      {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_KP_ENTER, 0x1C},
      {SDL_SCANCODE_UP, 0x48},
      {SDL_SCANCODE_DOWN, 0x50},
      {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_2, 0x50},
      {SDL_SCANCODE_HOME, 0x47},
      {SDL_SCANCODE_END, 0x4F},
      {SDL_SCANCODE_LEFT, 0x4B},
      {SDL_SCANCODE_RIGHT, 0x4D},
      {SDL_SCANCODE_A, 0x1E},
      {SDL_SCANCODE_Q, 0x10},
      {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_1, 0x02},
      {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},
      {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RCTRL, 0x1D},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
      {SDL_SCANCODE_UNKNOWN, 0},
      {SDL_SCANCODE_PRINTSCREEN, 0},
      {SDL_SCANCODE_LGUI, 0},
      {SDL_NUM_SCANCODES, 0},
      {-1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PcScanCode(c.sdl), c.pc) << "SDL scancode " << c.sdl;
  // Every code is a make code: the release adds 80h.
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) EXPECT_LT(PcScanCode(sc), 0x80) << sc;
}

TEST(LiveSound, ConvertsTheStereoRenderToEachOutputMode) {
  const int16_t stereo[] = {0, 0, 32767, 32767, -32768, -32768, 1000, -3000, -1, 256};
  const int frames = 5;
  int16_t s16[10];
  ConvertSamples(stereo, frames, 2, 16, s16);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s16[i], stereo[i]);

  int16_t m16[5];
  ConvertSamples(stereo, frames, 1, 16, m16);
  const int16_t mono[] = {0, 32767, -32768, -1000, 127};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m16[i], mono[i]) << i;

  uint8_t s8[10];
  ConvertSamples(stereo, frames, 2, 8, s8);
  const uint8_t stereo8[] = {128, 128, 255, 255, 0, 0, 131, 116, 127, 129};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s8[i], stereo8[i]) << i;

  uint8_t m8[5];
  ConvertSamples(stereo, frames, 1, 8, m8);
  const uint8_t mono8[] = {128, 255, 0, 124, 128};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m8[i], mono8[i]) << i;
}

TEST(LiveSound, VolumeStepsOfThreeDecibelsClipAtTheSampleRange) {
  EXPECT_EQ(VolumeGain(0), 65536);
  EXPECT_EQ(VolumeGain(-6), 32846);  // 10^(-6/20): about a half
  EXPECT_EQ(VolumeGain(-3), 46396);
  EXPECT_EQ(VolumeGain(12), 260904);
  struct Case {
    int32_t gain;
    int16_t in[5];
    int16_t out[5];
  } cases[] = {
      {65536, {0, 1, -1, 32767, -32768}, {0, 1, -1, 32767, -32768}},
      {32846, {0, 1000, -1000, 32767, -32768}, {0, 501, -502, 16422, -16423}},
      {260904, {0, 1000, -1000, 9000, -9000}, {0, 3981, -3982, 32767, -32768}},
      {0, {0, 1000, -1000, 32767, -32768}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    int16_t samples[5];
    std::copy(c.in, c.in + 5, samples);
    ApplyGain(samples, 5, c.gain);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(samples[i], c.out[i]) << "gain " << c.gain << ", sample " << i;
  }
}

TEST(LiveClock, RetraceDeadlinesAreExactSeventiethsThatNeverDrift) {
  EXPECT_EQ(RetraceDeadlineNs(0), 0);
  EXPECT_EQ(RetraceDeadlineNs(1), 14285714);
  EXPECT_EQ(RetraceDeadlineNs(70), 1000000000);
  // An hour of retraces lands on the hour to the nanosecond.
  EXPECT_EQ(RetraceDeadlineNs(70 * 3600), int64_t(3600) * 1000000000);
  // Every frame is 1/70 s to within a nanosecond of rounding, which never adds up.
  for (int64_t n = 1; n < 70 * 10; ++n) {
    int64_t step = RetraceDeadlineNs(n + 1) - RetraceDeadlineNs(n);
    EXPECT_TRUE(step == 14285714 || step == 14285715) << n;
  }
}

TEST(LiveSound, HeardPositionLagsTheDeviceBufferAndCatchesUpWithTime) {
  // 2048 frames rendered, 1024 still queued in the device.
  EXPECT_EQ(HeardFrame(2048, 1024, 0), 1024);
  EXPECT_EQ(HeardFrame(2048, 1024, 300), 1324);
  // Never past what was rendered, however long the callback is late.
  EXPECT_EQ(HeardFrame(2048, 1024, 5000), 2048);
  // At the start nothing has been heard yet.
  EXPECT_EQ(HeardFrame(512, 1024, 0), 0);
  // Without a device (silent rendering) all that is rendered is heard.
  EXPECT_EQ(HeardFrame(630, 0, 0), 630);
  EXPECT_EQ(HeardFrame(630, 0, 99), 630);
}

TEST(LiveWindow, LetterboxKeepsFourToThreeCentred) {
  struct Case {
    int w, h;
    ViewRect view;
  } cases[] = {
      {960, 720, {0, 0, 960, 720}},       {1600, 1200, {0, 0, 1600, 1200}},
      {1920, 1080, {240, 0, 1440, 1080}}, {1024, 1024, {0, 128, 1024, 768}},
      {321, 240, {0, 0, 320, 240}},       {1, 1, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    ViewRect v = LetterboxRect(c.w, c.h);
    EXPECT_EQ(v.x, c.view.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.view.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.w, c.view.w) << c.w << "x" << c.h;
    EXPECT_EQ(v.h, c.view.h) << c.w << "x" << c.h;
  }
}

namespace {
// The glyph's pixels along one edge of the cell, as a bit mask.
unsigned EdgeMask(int c, int edge) {
  unsigned mask = 0;
  for (int i = 0; i < (edge < 2 ? 8 : 16); ++i) {
    bool on = edge == 0   ? (kCp437Font[c][0] & (0x80 >> i))   // top
              : edge == 1 ? (kCp437Font[c][15] & (0x80 >> i))  // bottom
              : edge == 2 ? (kCp437Font[c][i] & 0x80)          // left
                          : (kCp437Font[c][i] & 0x01);         // right
    if (on) mask |= 1u << i;
  }
  return mask;
}
}  // namespace

TEST(LiveFont, EveryVisibleCharacterHasInkAndBlanksStayBlank) {
  auto ink = [](int c) {
    int n = 0;
    for (int y = 0; y < 16; ++y) n += __builtin_popcount(kCp437Font[c][y]);
    return n;
  };
  for (int c : {0x00, 0x20, 0xFF}) EXPECT_EQ(ink(c), 0) << std::hex << c;
  for (int c = 1; c < 256; ++c) {
    if (c == 0x20 || c == 0xFF) continue;
    EXPECT_GT(ink(c), 0) << "byte " << std::hex << c;
  }
  EXPECT_EQ(ink(0xDB), 128);
}

TEST(LiveFont, LineGraphicsMeetTheirNeighboursAtTheCellEdges) {
  // An arm leaving a cell is a single line (column 3 or row 7) or a double
  // one (columns 2 and 4, rows 6 and 8), so any two line characters that
  // face each other join without a step.
  const unsigned vertical_ok[] = {0, 1u << 3, (1u << 2) | (1u << 4)};
  const unsigned horizontal_ok[] = {0, 1u << 7, (1u << 6) | (1u << 8)};
  for (int c = 0xB3; c <= 0xDA; ++c) {
    for (int edge = 0; edge < 4; ++edge) {
      unsigned m = EdgeMask(c, edge);
      const unsigned* ok = edge < 2 ? vertical_ok : horizontal_ok;
      EXPECT_TRUE(m == ok[0] || m == ok[1] || m == ok[2])
          << "byte " << std::hex << c << " edge " << edge << " mask " << m;
    }
  }
  // A few whole shapes: the straight lines and the crossings.
  EXPECT_EQ(kCp437Font[0xC4][7], 0xFF);
  EXPECT_EQ(kCp437Font[0xCD][6], 0xFF);
  EXPECT_EQ(kCp437Font[0xCD][7], 0x00);
  EXPECT_EQ(kCp437Font[0xCD][8], 0xFF);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(kCp437Font[0xB3][y], 0x10) << y;
    EXPECT_EQ(kCp437Font[0xBA][y], 0x28) << y;
    EXPECT_EQ(kCp437Font[0xC5][y], y == 7 ? 0xFF : 0x10) << y;
  }
  // The top-left double corner: outer line from column 2 and row 6, inner
  // line from column 4 and row 8.
  EXPECT_EQ(kCp437Font[0xC9][5], 0x00);
  EXPECT_EQ(kCp437Font[0xC9][6], 0x3F);
  EXPECT_EQ(kCp437Font[0xC9][7], 0x20);
  EXPECT_EQ(kCp437Font[0xC9][8], 0x2F);
  EXPECT_EQ(kCp437Font[0xC9][9], 0x28);
}

TEST(LiveScaling, SharpTapsAreCrispAtWholeFactorsAndBlendOnlySeams) {
  for (auto [source, output] : {std::pair{200, 600}, {320, 960}, {320, 320}, {200, 1200}}) {
    for (int i = 0; i < output; ++i) {
      ScaleTap tap = SharpTap(i, source, output);
      ASSERT_EQ(tap.weight, 0) << source << "->" << output << " at " << i;
      ASSERT_EQ(tap.first, i * source / output);
    }
  }
  for (auto [source, output] : {std::pair{200, 720}, {200, 1080}, {320, 1440}, {200, 250}}) {
    int blended = 0, previous = 0;
    for (int i = 0; i < output; ++i) {
      ScaleTap tap = SharpTap(i, source, output);
      ASSERT_GE(tap.first, previous);
      ASSERT_LT(tap.first + (tap.weight ? 1 : 0), source);
      // Within one pixel of where plain scaling puts the centre.
      double centre = (i + 0.5) * source / output;
      ASSERT_LE(std::abs(tap.first + tap.weight / 256.0 + 0.5 - centre), 1.0);
      blended += tap.weight != 0;
      previous = tap.first;
    }
    // Only the seams mix: at most two output pixels per seam, and at three
    // times or more most of the picture stays crisp.
    EXPECT_LE(blended, 2 * source) << source << "->" << output;
    if (output >= 3 * source) {
      EXPECT_LT(blended, output / 2) << source << "->" << output;
    }
    EXPECT_GT(blended, 0);
  }
}
