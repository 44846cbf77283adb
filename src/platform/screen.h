// The displayed picture as RGB, shared by the live window, screenshots,
// PNG frames and the video export.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
};

// Graphics mode: 320x200 through the DAC (6 -> 8 bits as v << 2 | v >> 4).
// Text mode: 640x400, the 80x25 cells in the 8x16 CP437 font.
void ComposeScreen(ScreenImage& out);

// The displayed picture as palette indices and the colours they stand for,
// 8 bits a component: in graphics mode 320x200 and the DAC's 256 colours,
// in text mode 640x400 and the 16 CGA colours. The paletted PNG frames and
// screenshots, and the video export's frames.
struct IndexedImage {
  int width = 0;
  int height = 0;
  int colours = 0;  // palette entries in use: 256, or 16 in text mode
  std::vector<uint8_t> index;  // width * height
  uint8_t palette[256 * 3] = {};
};
void ComposeScreenIndexed(IndexedImage& out);
// Nearest-neighbour scale by whole factors (5x6 turns 320x200 into 4:3).
void ScaleImage(const ScreenImage& in, int fx, int fy, ScreenImage& out);
// Writes an 8-bit RGB PNG (virtual/png.cpp); false on failure. Called for
// the 4:3 screenshots.
bool WritePng(const char* path, const ScreenImage& image);
// Writes an 8-bit paletted PNG with the image's colours (virtual/png.cpp);
// false on failure. Called for the PNG frames and the screenshots as they are.
bool WriteIndexedPng(const char* path, const IndexedImage& image);

// What a host last put on its display, so that a wait presents only when
// the emulated screen changed. Kept by the live window and the browser host.
struct ShownScreen {
  bool must_present = true;  // set when the display needs the whole picture again
  uint32_t generation = 0;
  bool graphics = false;
  uint8_t video[64000];
  uint8_t dac[768];
};
// True when the machine's screen differs from what `shown` holds. Called by
// a host's present step before it draws.
bool ScreenChanged(const ShownScreen& shown);
// Records the machine's screen as shown now. Called by a host's present
// step as it draws.
void NoteScreenShown(ShownScreen& shown);

// The 8x16 glyphs of the 256 CP437 characters, one byte a row, bit 7 left.
extern const uint8_t kCp437Font[256][16];
