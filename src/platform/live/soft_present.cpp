// The window's fallback presenter, where no GL context works: the sharp
// scaler on the CPU, turning each source row through the DAC into the
// window surface's pixels, widened by whole factors with only the seams
// blended, with the on-screen display laid over it.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/pc.h"
#include "platform/screen.h"

namespace live {

namespace {

const DisplayedScreen* Shown = nullptr;  // what this present draws
ScreenImage Picture;                     // another depth's surface only
// Source columns and rows of every column and row of the view, for the
// picture's size now.
std::vector<ScaleTap> ColumnTaps, RowTaps;
int TapsWidth = 0, TapsHeight = 0;

uint32_t Pack(const SDL_PixelFormat* f, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(r) << f->Rshift) | (uint32_t(g) << f->Gshift) | (uint32_t(b) << f->Bshift) |
         f->Amask;
}

// One source row in the surface's pixel format: graphics mode straight from
// video memory through the DAC, text mode from the composed picture.
void SourceRow(const SDL_PixelFormat* f, const uint32_t* palette, int row, uint32_t* out) {
  if (Shown->screen.graphics) {
    const uint8_t* src = Shown->screen.video + row * 320;
    for (int x = 0; x < 320; ++x) out[x] = palette[src[x]];
  } else {
    const ScreenImage& text = Shown->text;
    const uint8_t* src = text.rgb.data() + size_t(row) * text.width * 3;
    for (int x = 0; x < text.width; ++x, src += 3) out[x] = Pack(f, src[0], src[1], src[2]);
  }
}

// a and b mixed by weight/256, each of the four bytes on its own.
uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  uint32_t keep = uint32_t(256 - weight), take = uint32_t(weight);
  uint32_t even = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * take) >> 8) & 0x00FF00FF;
  uint32_t odd = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * take) & 0xFF00FF00;
  return even | odd;
}

// Whole-factor widening needs no taps: each source pixel `factor` times.
int ColumnFactor = 0;  // 0 when the columns need blending

// Two rows mixed byte by byte (a loop the compiler turns into vector code).
void BlendBytes(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, size_t count) {
  const uint16_t keep = uint16_t(256 - weight), take = uint16_t(weight);
  for (size_t i = 0; i < count; ++i) out[i] = uint8_t((a[i] * keep + b[i] * take) >> 8);
}

// One source row widened to the view: crisp columns, seams blended.
void WidenRow(const uint32_t* line, uint32_t* out, int count) {
  if (ColumnFactor > 0) {
    for (int i = 0, n = count / ColumnFactor; i < n; ++i) {
      uint32_t pixel = line[i];
      for (int k = 0; k < ColumnFactor; ++k) *out++ = pixel;
    }
    return;
  }
  const ScaleTap* tap = ColumnTaps.data();
  for (int x = 0; x < count; ++x) {
    uint32_t a = line[tap[x].first];
    out[x] = tap[x].weight ? Blend(a, line[tap[x].first + 1], tap[x].weight) : a;
  }
}

// Sharp scaling of the screen into the view of a 32-bit window surface:
// each source row is converted and widened once; rows that repeat one
// source row are copied, seam rows are blended from two.
void ScaleInto(SDL_Surface* surface, const ViewRect& view, int width, int height) {
  const SDL_PixelFormat* f = surface->format;
  uint32_t palette[256];
  if (Shown->screen.graphics) {
    const uint8_t* dac = Shown->screen.dac;
    for (int i = 0; i < 256; ++i) {
      auto widen = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
      palette[i] =
          Pack(f, widen(dac[i * 3]), widen(dac[i * 3 + 1]), widen(dac[i * 3 + 2]));
    }
  }
  if (TapsWidth != width || TapsHeight != height || int(ColumnTaps.size()) != view.w ||
      int(RowTaps.size()) != view.h) {
    ColumnTaps.resize(size_t(view.w));
    RowTaps.resize(size_t(view.h));
    for (int x = 0; x < view.w; ++x) ColumnTaps[size_t(x)] = SharpTap(x, width, view.w);
    for (int y = 0; y < view.h; ++y) RowTaps[size_t(y)] = SharpTap(y, height, view.h);
    TapsWidth = width;
    TapsHeight = height;
    ColumnFactor = view.w % width == 0 ? view.w / width : 0;
  }
  static uint32_t line[kTextColumns * 8];
  static std::vector<uint32_t> wide_a, wide_b;
  wide_a.resize(size_t(view.w));
  wide_b.resize(size_t(view.w));
  int wide_a_row = -1, wide_b_row = -1;
  uint8_t* base =
      static_cast<uint8_t*>(surface->pixels) + size_t(view.y) * surface->pitch + size_t(view.x) * 4;
  auto widened = [&](int source_row, std::vector<uint32_t>& into, int& held) {
    if (held != source_row) {
      SourceRow(f, palette, source_row, line);
      WidenRow(line, into.data(), view.w);
      held = source_row;
    }
    return into.data();
  };
  for (int y = 0; y < view.h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * surface->pitch);
    ScaleTap tap = RowTaps[size_t(y)];
    // Keep the two widened rows in a and b by parity so a seam row finds both.
    auto& slot_first = (tap.first & 1) ? wide_b : wide_a;
    int& held_first = (tap.first & 1) ? wide_b_row : wide_a_row;
    const uint32_t* top = widened(tap.first, slot_first, held_first);
    if (tap.weight == 0) {
      std::memcpy(row, top, size_t(view.w) * 4);
      continue;
    }
    auto& slot_next = (tap.first & 1) ? wide_a : wide_b;
    int& held_next = (tap.first & 1) ? wide_a_row : wide_b_row;
    const uint32_t* bottom = widened(tap.first + 1, slot_next, held_next);
    BlendBytes(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom),
               tap.weight, reinterpret_cast<uint8_t*>(row), size_t(view.w) * 4);
  }
}

// The overlay's font pixels scaled by whole factors (as the picture's
// height allows, at least 1) and mixed over the picture at its top left.
void DrawOverlay(SDL_Surface* surface, const ViewRect& view, const OsdImage& osd) {
  if (osd.width == 0) return;
  const SDL_PixelFormat* f = surface->format;
  int scale = std::max(1, view.h / 400);
  int left = view.x + 8 * scale, top = view.y + 8 * scale;
  int w = std::min(osd.width * scale, surface->w - left), h = std::min(osd.height * scale, surface->h - top);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                size_t(top + y) * surface->pitch) + left;
    const uint8_t* src = &osd.rgba[size_t(y / scale) * osd.width * 4];
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = src + (x / scale) * 4;
      uint32_t over = Pack(f, p[0], p[1], p[2]);
      row[x] = Blend(row[x], over, p[3] == 255 ? 256 : p[3]) | f->Amask;
    }
  }
}

}  // namespace

void SoftDraw(SDL_Surface* surface, const ViewRect& view, bool whole, const DisplayedScreen& shown,
              const OsdImage& osd) {
  Shown = &shown;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->BytesPerPixel == 4) {
    int width = 320, height = 200;
    if (!shown.screen.graphics) {
      width = shown.text.width;
      height = shown.text.height;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScaleInto(surface, view, width, height);
    DrawOverlay(surface, view, osd);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return;
  }
  // A surface of another depth: the composed picture, blitted and scaled by SDL.
  if (shown.screen.graphics) {
    Picture.width = 320;
    Picture.height = 200;
    Picture.rgb.resize(320 * 200 * 3);
    for (int i = 0; i < 64000; ++i)
      for (int c = 0; c < 3; ++c) {
        uint8_t v = shown.screen.dac[shown.screen.video[i] * 3 + c];
        Picture.rgb[size_t(i) * 3 + c] = uint8_t((v << 2) | (v >> 4));
      }
  } else {
    Picture = shown.text;
  }
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(Picture.rgb.data(), Picture.width, Picture.height,
                                                           24, Picture.width * 3, SDL_PIXELFORMAT_RGB24);
  if (!source) return;
  SDL_Rect dst{view.x, view.y, view.w, view.h};
  SDL_BlitScaled(source, nullptr, surface, &dst);
  SDL_FreeSurface(source);
}

}  // namespace live
