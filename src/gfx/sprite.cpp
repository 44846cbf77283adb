// Sprite banks and clipped, transparent drawing, in the 16-bit arithmetic of
// the original: image offsets wrap within the bank's 64 KB, the four edge
// cuts are taken right, bottom, left, top, and every image row advances the
// read position by the image's full width whatever was cut.
#include "gfx/sprite.h"

#include <cstdint>

void SetClipWindow(ClipWindow& clip, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  clip.Left = left;
  clip.Top = top;
  clip.Right = right;
  clip.Bottom = bottom;
}

void GrabSprite(Sprite& sprite, int16_t index, int16_t x, int16_t y, int16_t width, int16_t height,
                const uint8_t* source) {
  sprite.ImageSize = uint16_t(width * height);
  uint16_t write = uint16_t(index * sprite.ImageSize);
  for (uint16_t row = uint16_t(y); row != uint16_t(y + height); ++row)
    for (uint16_t column = uint16_t(x); column != uint16_t(x + width); ++column)
      sprite.Bank[write++] = source[row * 320 + column];
  sprite.LastColumn = uint8_t(width - 1);
  sprite.LastRow = uint8_t(height - 1);
}

// Whether two runs of bytes share none: only then may a row be drawn in
// vectors, every byte read before any is written.
static bool Apart(const uint8_t* a, const uint8_t* b, int size) {
  const uintptr_t from = uintptr_t(a), to = uintptr_t(b);
  return from + size <= to || to + size <= from;
}

// A row whose image bytes do not wrap: colour 0 keeps what is under it. Each
// byte is written back whether it changed or not, so the compiler does the
// row sixteen bytes at a time.
static void CopyOpaque(const uint8_t* __restrict in, uint8_t* __restrict out, int width) {
  for (int i = 0; i < width; ++i) out[i] = in[i] != 0 ? in[i] : out[i];
}

void DrawSprite(const Sprite& sprite, const ClipWindow& clip, int16_t index, int16_t x, int16_t y,
                uint8_t* destination) {
  int16_t w = sprite.LastColumn;
  int16_t h = sprite.LastRow;
  uint16_t read = uint16_t(index * sprite.ImageSize);
  int16_t left_skip = 0, right_cut = 0;
  uint16_t top_skip = 0;
  if (int16_t(x + w) > clip.Right) {
    right_cut = int16_t(x + w - clip.Right);
    w = int16_t(w - right_cut);
  }
  if (int16_t(y + h) > clip.Bottom) h = int16_t(h - int16_t(y + h - clip.Bottom));
  if (x < clip.Left) {
    left_skip = int16_t(clip.Left - x);
    w = int16_t(w - left_skip);
    x = clip.Left;
  }
  if (y < clip.Top) {
    top_skip = uint16_t((clip.Top - y) * (sprite.LastColumn + 1));
    h = int16_t(h - (clip.Top - y));
    y = clip.Top;
  }
  if (w < 0 || h < 0) return;
  read = uint16_t(read + top_skip);
  const uint8_t* const bank = sprite.Bank;
  const int width = w + 1;
  for (int row = y; row <= y + h; ++row) {
    read = uint16_t(read + left_skip);
    uint8_t* const out = destination + row * 320 + x;
    if (read + width <= 0x10000 && Apart(bank + read, out, width)) {
      CopyOpaque(bank + read, out, width);
      read = uint16_t(read + width);
    } else {
      for (int column = 0; column < width; ++column) {
        uint8_t pixel = bank[read++];
        if (pixel != 0) out[column] = pixel;
      }
    }
    read = uint16_t(read + right_cut);
  }
}
