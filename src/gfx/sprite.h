// Sprite banks and the clip window. A bank is one block holding images of
// one size back to back; it is addressed here by a pointer to image 0.
#pragma once

#include <cstdint>

struct Sprite {
  uint8_t* Bank = nullptr;  // the block as allocated (the caller frees it)
  uint8_t LastColumn = 0;   // width - 1
  uint8_t LastRow = 0;      // height - 1
  uint16_t ImageSize = 0;   // width * height, 16-bit
};

struct ClipWindow {
  int16_t Bottom = 0;
  int16_t Top = 0;
  int16_t Right = 0;
  int16_t Left = 0;
};

void SetClipWindow(ClipWindow& clip, int16_t left, int16_t top, int16_t right, int16_t bottom);
void GrabSprite(Sprite& sprite, int16_t index, int16_t x, int16_t y, int16_t width, int16_t height,
                const uint8_t* source);
void DrawSprite(const Sprite& sprite, const ClipWindow& clip, int16_t index, int16_t x, int16_t y,
                uint8_t* destination);
