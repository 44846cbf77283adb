// The title: three pictures with fades, the lower part of the third one
// dissolved in four column bands in the order of a plasma table, then the
// title picture brought up ring by ring from the centre and faded out. It is
// timed against fixed FrameCount values counted from the start of the music,
// and has no keyboard exit.
#include "scenes/title.h"

#include <cmath>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace title {

// ---- State ------------------------------------------------------------------

uint8_t* TitleBufferA = nullptr;
uint8_t* TitleBufferB = nullptr;
uint8_t* DissolveTable = nullptr;
uint8_t TitlePalette[256][3];

// The ticks at which the four bands start, and the first column of each.
static constexpr int32_t kBandTicks[4] = {280, 346, 379, 412};
static constexpr uint16_t kBandFirst[4] = {0, 80, 160, 240};
static constexpr uint16_t kBandWidth = 80;
static constexpr int32_t kRingRevealTick = 520;
static constexpr int32_t kRingTicks = 18;
static constexpr int32_t kTitleHoldTicks = 45;
static constexpr uint32_t kFirstPictureHold_ms = 1500;

static void SavePalette() {
  for (int i = 0; i < 256; ++i) {
    GetColor(int16_t(i), TitlePalette[i][0], TitlePalette[i][1], TitlePalette[i][2]);
  }
}

// ---- The scene --------------------------------------------------------------

void TitleScene() {
  Randomize();

  // Kept quirk: the three blocks stay taken for the rest of the run.
  TitleBufferA = GetMem(kTitleBufferBytes);
  TitleBufferB = GetMem(kTitleBufferBytes);
  DissolveTable = GetMem(kDissolveTableBytes);

  BuildDissolveTable();

  // The first picture, shown at once and held, then faded out.
  ReadPcx("pullot1.pcx", TitleBufferB, kTitleBufferBytes);
  ReadPcxPalette("pullot1.pcx");
  CopyBuffer(TitleBufferB, VideoMemory);
  SavePalette();
  Delay(kFirstPictureHold_ms);
  TitleFadeOut();
  ClearBuffer(VideoMemory);

  // The second picture, put on a blacked DAC and faded in.
  ReadPcx("pullot2.pcx", TitleBufferA, kTitleBufferBytes);
  ReadPcxPalette("pullot2.pcx");
  for (int i = 0; i < 256; ++i) {
    GetColor(int16_t(i), TitlePalette[i][0], TitlePalette[i][1], TitlePalette[i][2]);
    SetColor(int16_t(i), 0, 0, 0);
  }
  CopyBuffer(TitleBufferA, VideoMemory);
  TitleFadeIn();

  // The third picture's palette goes on the DAC at full strength; its lower
  // rows are dissolved over the second picture band by band. TitlePalette
  // keeps the second picture's colours for the fade that follows.
  // Kept quirk: the new palette shows at once over the second picture, and
  // the fade after the bands scales the second picture's colours.
  ReadPcx("pullot3.pcx", TitleBufferB, kTitleBufferBytes);
  ReadPcxPalette("pullot3.pcx");
  for (int band = 0; band < 4; ++band) {
    WaitForTick(kBandTicks[band]);
    RevealBand(kBandFirst[band], uint16_t(kBandFirst[band] + kBandWidth - 1));
  }

  BuildRingMap();
  TitleFadeOut();
  ClearBuffer(VideoMemory);

  // The title picture: its palette at full strength over a screen of colour
  // 0, then the rings, a hold and the last fade.
  ReadPcx("tamr.pcx", TitleBufferA, kTitleBufferBytes);
  ReadPcxPalette("tamr.pcx");
  SavePalette();
  WaitForTick(kRingRevealTick);
  RingReveal();

  TickMark = FrameCount;
  WaitForTick(TickMark + kTitleHoldTicks);
  TitleFadeOut();
  // The three blocks stay taken for the rest of the run.
}

// ---- Tables -----------------------------------------------------------------

int16_t DissolveDegrees(int i) {
  return int16_t(RoundEven(static_cast<long double>(i) / 32 * 360));
}

// Entry (i, j) = Round(cos(row angle) * 63 + 64 + sin(column angle) * 63 + 64),
// both angles through DegToRad's Real. The values lie in 2..254, so the
// passes for levels 0, 1 and 255 copy nothing.
// Each row's cosine and each column's sine is taken once, not once a cell.
void BuildDissolveTable() {
  long double column_sine[64];
  for (int j = 0; j < 64; ++j) column_sine[j] = sinl(DegToRad(DissolveDegrees(j)));
  for (int i = 0; i < 64; ++i) {
    const long double row_cosine = cosl(DegToRad(DissolveDegrees(i)));
    for (int j = 0; j < 64; ++j) {
      long double v = (row_cosine * 63 + 64) + column_sine[j] * 63 + 64;
      DissolveTable[i * 64 + j] = uint8_t(RoundEven(v));
    }
  }
}

// ---- Fades --------------------------------------------------------------------

static void ScalePalette(int level) {
  for (int i = 0; i < 256; ++i) {
    SetColor(int16_t(i), int16_t(level * TitlePalette[i][0] / 64),
             int16_t(level * TitlePalette[i][1] / 64), int16_t(level * TitlePalette[i][2] / 64));
  }
}

void TitleFadeOut() {
  for (int level = 63; level >= 0; --level) {
    WaitNextTick();
    ScalePalette(level);
  }
}

// Kept quirk: the last level is 63/64, so full strength is never displayed.
void TitleFadeIn() {
  for (int level = 0; level <= 63; ++level) {
    WaitNextTick();
    ScalePalette(level);
  }
}

// ---- The band dissolve -----------------------------------------------------------

// The table is laid over the band from its own top-left corner (column first,
// row 86) and repeats every 64 pixels both ways. Level by level, every band
// pixel whose table entry equals the level is copied. Rather than pass over
// the whole band 256 times, the table's cells are sorted by value first and
// each level visits only its own cells' pixels: the same pixels are copied
// after each level as by the plain passes. The old machine showed progress
// every eighth level; Pace() stands for that.
static uint16_t LevelCellStart[257];
static uint16_t LevelCells[kDissolveTableBytes];

void RevealBand(uint16_t first, uint16_t last) {
  if (first > last) return;
  // A frame buffer has no columns past 319.
  int last_column = last < kScreenWidth ? last : kScreenWidth - 1;

  uint16_t count[256] = {};
  for (uint32_t cell = 0; cell < kDissolveTableBytes; ++cell) ++count[DissolveTable[cell]];
  LevelCellStart[0] = 0;
  for (int level = 0; level < 256; ++level) {
    LevelCellStart[level + 1] = uint16_t(LevelCellStart[level] + count[level]);
  }
  uint16_t fill[256];
  for (int level = 0; level < 256; ++level) fill[level] = LevelCellStart[level];
  for (uint32_t cell = 0; cell < kDissolveTableBytes; ++cell) {
    LevelCells[fill[DissolveTable[cell]]++] = uint16_t(cell);
  }

  for (int level = 0; level < 256; ++level) {
    for (int n = LevelCellStart[level]; n < LevelCellStart[level + 1]; ++n) {
      int row = LevelCells[n] >> 6;
      int column = LevelCells[n] & 63;
      for (int y = kBandTopRow + row; y < kScreenHeight; y += 64) {
        for (int x = first + column; x <= last_column; x += 64) {
          VideoMemory[y * kScreenWidth + x] = TitleBufferB[y * kScreenWidth + x];
        }
      }
    }
    if ((level & 7) == 7) Pace();
  }
}

// ---- The ring reveal -------------------------------------------------------------

uint8_t RingNumber(int32_t squared_distance) {
  if (squared_distance < 1500) return 1;
  if (squared_distance < 5000) return 2;
  if (squared_distance < 10500) return 3;
  if (squared_distance < 20500) return 4;
  return 5;
}

void BuildRingMap() {
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      int32_t d = (y - 100) * (y - 100) + (x - 160) * (x - 160);
      TitleBufferB[y * kScreenWidth + x] = RingNumber(d);
    }
  }
}

void RingReveal() {
  for (uint8_t ring = 1; ring <= 5; ++ring) {
    TickMark = FrameCount;
    WaitForTick(TickMark + kRingTicks);
    for (int p = 0; p < kScreenBytes; ++p) {
      if (TitleBufferB[p] == ring) VideoMemory[p] = TitleBufferA[p];
    }
  }
}

}  // namespace title
