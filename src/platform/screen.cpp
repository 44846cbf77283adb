// The displayed picture in RGB, for the window and the 4:3 screenshots, and
// as palette indices, for the PNG frames, the screenshots as they are and
// the video (the PNG writer itself is virtual/png.cpp). Text mode uses the
// 16 CGA colours of the attribute bytes and the 8x16 font; graphics mode
// the DAC, widened from 6 to 8 bits.
#include "platform/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

// The top two bits are repeated at the bottom, so the full 6-bit range fills the 8-bit one: 63
// gives 252 | 3 = 255, and 0 stays 0.
static uint8_t Widen(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Goes through the indexed picture, so both forms of the text screen agree. Call it only in text
// mode: ComposeScreenIndexed chooses by Pc.graphics_mode itself.
static void ComposeText(ScreenImage& out) {
  IndexedImage text;
  ComposeScreenIndexed(text);
  out.width = text.width;
  out.height = text.height;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (size_t p = 0; p < text.index.size(); ++p) std::memcpy(&out.rgb[p * 3], &text.palette[text.index[p] * 3], 3);
}

static void ComposeGraphics(ScreenImage& out) {
  // The 256 colours are widened once here, not again for each of the 64000 pixels.
  uint8_t lut[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) lut[i][c] = Widen(Pc.dac[i * 3 + c]);
  out.width = 320;
  out.height = 200;
  out.rgb.resize(size_t(64000) * 3);
  for (int p = 0; p < 64000; ++p) std::memcpy(&out.rgb[size_t(p) * 3], lut[Pc.video[p]], 3);
}

void ComposeScreen(ScreenImage& out) {
  if (Pc.graphics_mode) ComposeGraphics(out);
  else ComposeText(out);
}

void ComposeScreenIndexed(IndexedImage& out) {
  if (Pc.graphics_mode) {
    out.width = 320;
    out.height = 200;
    out.colours = 256;
    // Video memory holds 65536 bytes; the last 1536 lie beyond the picture.
    out.index.assign(Pc.video, Pc.video + 64000);
    for (int i = 0; i < 768; ++i) out.palette[i] = Widen(Pc.dac[i]);
    return;
  }
  uint8_t cga[768];
  // Text colours come from the default palette, not Pc.dac, so DAC changes don't show in text
  // mode.
  BuildDefaultPalette(cga);
  out.width = kTextColumns * 8;
  out.height = kTextRows * 16;
  out.colours = 16;
  out.index.resize(size_t(out.width) * out.height);
  // A reused image may still hold 256 graphics colours; entries from 16 up must not keep them.
  std::memset(out.palette, 0, sizeof out.palette);
  for (int i = 0; i < 16 * 3; ++i) out.palette[i] = Widen(cga[i]);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      uint8_t ch = Pc.text_char[row * kTextColumns + col];
      uint8_t attr = Pc.text_attr[row * kTextColumns + col];
      // Bit 7 of the attribute is ignored: 0x1F and 0x9F both give colour 15 on 1.
      uint8_t fg = attr & 15, bg = (attr >> 4) & 7;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = kCp437Font[ch][y];
        uint8_t* p = out.index.data() + (size_t(row) * 16 + y) * out.width + size_t(col) * 8;
        for (int x = 0; x < 8; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

// `out` must not be `in`, as the resize would disturb the source pixels.
void ScaleImage(const ScreenImage& in, int fx, int fy, ScreenImage& out) {
  out.width = in.width * fx;
  out.height = in.height * fy;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* src = in.rgb.data() + size_t(y / fy) * in.width * 3;
    uint8_t* dst = out.rgb.data() + size_t(y) * out.width * 3;
    for (int x = 0; x < out.width; ++x) std::memcpy(dst + x * 3, src + (x / fx) * 3, 3);
  }
}

bool ScreenChanged(const ShownScreen& shown) {
  if (shown.must_present || Pc.generation.load() != shown.generation || Pc.graphics_mode != shown.graphics)
    return true;
  // Text cells aren't compared, so a change to them shows only if it bumps Pc.generation.
  if (!Pc.graphics_mode) return false;
  return std::memcmp(shown.video, Pc.video, sizeof shown.video) != 0 ||
         std::memcmp(shown.dac, Pc.dac, sizeof shown.dac) != 0;
}

void NoteScreenShown(ShownScreen& shown) {
  shown.must_present = false;
  shown.generation = Pc.generation.load();
  shown.graphics = Pc.graphics_mode;
  // Text mode leaves the old copies stale; the mode test in ScreenChanged fires before they could
  // be compared.
  if (shown.graphics) {
    std::memcpy(shown.video, Pc.video, sizeof shown.video);
    std::memcpy(shown.dac, Pc.dac, sizeof shown.dac);
  }
}
