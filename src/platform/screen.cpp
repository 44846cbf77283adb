// The displayed picture in RGB, for the window, screenshots, PNG frames and
// the video (the PNG writer itself is virtual/png.cpp). Text mode uses the 16 CGA colours of the attribute bytes and
// the 8x16 font; graphics mode the DAC, widened from 6 to 8 bits.
#include "platform/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

static uint8_t Widen(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

static void ComposeText(ScreenImage& out) {
  uint8_t cga[768];
  BuildDefaultPalette(cga);
  out.width = kTextColumns * 8;
  out.height = kTextRows * 16;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      uint8_t ch = Pc.text_char[row * kTextColumns + col];
      uint8_t attr = Pc.text_attr[row * kTextColumns + col];
      const uint8_t* fg = cga + (attr & 15) * 3;
      const uint8_t* bg = cga + ((attr >> 4) & 7) * 3;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = kCp437Font[ch][y];
        uint8_t* p = out.rgb.data() + ((size_t(row) * 16 + y) * out.width + size_t(col) * 8) * 3;
        for (int x = 0; x < 8; ++x, p += 3) {
          const uint8_t* c = (bits & (0x80 >> x)) ? fg : bg;
          p[0] = Widen(c[0]);
          p[1] = Widen(c[1]);
          p[2] = Widen(c[2]);
        }
      }
    }
  }
}

static void ComposeGraphics(ScreenImage& out) {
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

namespace {
struct Yuv {
  uint8_t y, u, v;
};
Yuv ToYuv(const uint8_t* rgb) {
  int r = rgb[0], g = rgb[1], b = rgb[2];
  return {uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16),
          uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}
}  // namespace

void ComposeScreenYuv640(std::vector<uint8_t>& out) {
  constexpr int kW = 640, kH = 400;
  out.resize(kW * kH * 3 / 2);
  uint8_t* y_plane = out.data();
  uint8_t* u_plane = y_plane + kW * kH;
  uint8_t* v_plane = u_plane + kW * kH / 4;
  if (Pc.graphics_mode) {
    // Each source pixel is one 2x2 block: one chroma sample, four lumas.
    Yuv lut[256];
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3] = {Widen(Pc.dac[i * 3]), Widen(Pc.dac[i * 3 + 1]), Widen(Pc.dac[i * 3 + 2])};
      lut[i] = ToYuv(rgb);
    }
    for (int y = 0; y < 200; ++y) {
      const uint8_t* src = Pc.video + y * 320;
      uint8_t* y0 = y_plane + (2 * y) * kW;
      uint8_t* y1 = y0 + kW;
      for (int x = 0; x < 320; ++x) {
        const Yuv& c = lut[src[x]];
        y0[2 * x] = y0[2 * x + 1] = y1[2 * x] = y1[2 * x + 1] = c.y;
        u_plane[y * 320 + x] = c.u;
        v_plane[y * 320 + x] = c.v;
      }
    }
    return;
  }
  ScreenImage text;
  ComposeText(text);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) y_plane[y * kW + x] = ToYuv(&text.rgb[(size_t(y) * kW + x) * 3]).y;
  for (int y = 0; y < kH / 2; ++y)
    for (int x = 0; x < kW / 2; ++x) {
      Yuv c = ToYuv(&text.rgb[(size_t(2 * y) * kW + 2 * x) * 3]);
      u_plane[y * kW / 2 + x] = c.u;
      v_plane[y * kW / 2 + x] = c.v;
    }
}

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
  if (!Pc.graphics_mode) return false;
  return std::memcmp(shown.video, Pc.video, sizeof shown.video) != 0 ||
         std::memcmp(shown.dac, Pc.dac, sizeof shown.dac) != 0;
}

void NoteScreenShown(ShownScreen& shown) {
  shown.must_present = false;
  shown.generation = Pc.generation.load();
  shown.graphics = Pc.graphics_mode;
  if (shown.graphics) {
    std::memcpy(shown.video, Pc.video, sizeof shown.video);
    std::memcpy(shown.dac, Pc.dac, sizeof shown.dac);
  }
}
