// The title scene's state and steps, shared with its tests and benchmarks.
// TitleScene itself is declared with the other entries in scenes/scenes.h.
#pragma once

#include <cstdint>

namespace title {

inline constexpr uint32_t kTitleBufferBytes = 65000;
inline constexpr uint32_t kDissolveTableBytes = 4096;
inline constexpr int kBandTopRow = 86;  // the bands cover rows 86..199

// Two picture buffers, the 64x64 dissolve table (row i, column j at i * 64 + j)
// and the palette both fades scale, 256 entries of red, green, blue (0..63).
extern uint8_t* TitleBufferA;
extern uint8_t* TitleBufferB;
extern uint8_t* DissolveTable;
extern uint8_t TitlePalette[256][3];

// The whole degree for table step i (0..63): i / 32 * 360, halves to even.
int16_t DissolveDegrees(int i);
// Fills DissolveTable from a cosine of the row and a sine of the column.
void BuildDissolveTable();
// Copies columns first..last of rows 86..199 from TitleBufferB to the screen,
// pixels in ascending order of their DissolveTable value.
void RevealBand(uint16_t first, uint16_t last);
// 64 ticks each, from TitlePalette: 63/64 down to black, black up to 63/64.
void TitleFadeOut();
void TitleFadeIn();
// The ring of a pixel at squared distance d from (160, 100): 1 (d < 1500)
// out to 5 (d >= 20500).
uint8_t RingNumber(int32_t squared_distance);
// Ring numbers of every pixel into TitleBufferB.
void BuildRingMap();
// TitleBufferA onto the screen ring by ring, 18 ticks apart.
void RingReveal();

}  // namespace title
