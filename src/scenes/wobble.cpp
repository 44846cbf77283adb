// The picture warp: a rectangle in the lower right of "dqmorva1.pcx" ripples
// under two small sine waves, with the non-zero pixels of "dqmorva2.pcx" laid
// over it and the lower part of that overlay blinking every 16 ticks. It
// starts at tick 740 and runs until tick 1004 is passed or Esc is held, then
// slides the left block of the screen down and the right block right. The
// duration the driver passes is not used.
#include "scenes/wobble.h"

#include <cmath>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace wobble {

// ---- State ------------------------------------------------------------------

uint8_t* WobbleSource = nullptr;
uint8_t* WobbleCanvas = nullptr;
uint8_t* WobbleOverlay = nullptr;
uint8_t RowWave[256];
uint8_t ColumnWave[256];
uint16_t WarpPhase = 0;

static constexpr int32_t kWobbleStartTick = 740;
static constexpr int32_t kWobbleEndTick = 1004;

// The rippling rectangle, inclusive.
static constexpr int kWarpTop = 70;
static constexpr int kWarpBottom = 194;
static constexpr int kWarpLeft = 154;
static constexpr int kWarpRight = 316;

// The overlay's area, inclusive, and the first row that blinks.
static constexpr int kOverlayLastRow = 175;
static constexpr int kOverlayLeft = 120;
static constexpr uint8_t kBlinkFirstRow = 100;

static constexpr int kSlideSteps = 81;

// ---- The scene --------------------------------------------------------------

void WobbleScene(int32_t) {
  // Kept quirk: the three blocks stay taken for the rest of the run.
  WobbleSource = GetMem(kWobbleBufferBytes);
  WobbleCanvas = GetMem(kWobbleBufferBytes);
  WobbleOverlay = GetMem(kWobbleBufferBytes);

  ReadPcx("dqmorva1.pcx", WobbleSource, kWobbleBufferBytes);
  ReadPcx("dqmorva2.pcx", WobbleOverlay, kWobbleBufferBytes);
  ReadPcxPalette("dqmorva1.pcx");

  BuildWaveTables(64, 4);

  // The strip under the rippling rectangle stays black for the whole scene.
  CopyBuffer(WobbleSource, WobbleCanvas);
  for (int y = kWarpBottom + 1; y < kScreenHeight; ++y) {
    for (int x = kWarpLeft; x < kScreenWidth; ++x) WobbleCanvas[y * kScreenWidth + x] = 0;
  }
  WarpPhase = 1;

  WaitForTick(kWobbleStartTick);
  PasteOverlay(0);

  while (true) {
    WaitNextTick();
    ++WarpPhase;
    WarpFrame();
    // Kept quirk: the warp writes over overlay rows 70..99 inside its
    // rectangle every frame and only rows 100 on come back, so those rows are
    // lost after the first frame.
    if ((FrameCount.load() & 16) == 0) PasteOverlay(kBlinkFirstRow);
    CopyBuffer(WobbleCanvas, VideoMemory);
    // Kept quirk: Esc is tested once a frame; a press released in between is
    // missed. Every scene's loop tests it the same way.
    if (PortIn(kPortKeyboard) == kScanEsc) break;
    if (FrameCount > kWobbleEndTick) break;
  }

  ClosingSlide();
  // The three blocks stay taken for the rest of the run.
}

// ---- Tables -----------------------------------------------------------------

// RowWave[i] = amplitude + Round(sin(i * 2pi / period) * amplitude), ColumnWave
// the same with the cosine; low byte kept.
void BuildWaveTables(uint16_t period, uint16_t amplitude) {
  static constexpr long double kPi = 3.14159265358979323846264338327950288L;
  for (int i = 0; i < 256; ++i) {
    long double angle = static_cast<long double>(i) * 2 * kPi / period;
    RowWave[i] = uint8_t(amplitude + RoundEven(sinl(angle) * amplitude));
    ColumnWave[i] = uint8_t(amplitude + RoundEven(cosl(angle) * amplitude));
  }
}

// ---- One frame ----------------------------------------------------------------

// The overlay and the canvas are blocks of their own; each canvas byte is
// written back whether it changed or not, so a row goes sixteen bytes at a
// time.
void PasteOverlay(uint8_t first) {
  const uint8_t* __restrict const overlay = WobbleOverlay;
  uint8_t* __restrict const canvas = WobbleCanvas;
  for (int y = first; y <= kOverlayLastRow; ++y) {
    const uint8_t* const in = overlay + y * kScreenWidth;
    uint8_t* const out = canvas + y * kScreenWidth;
    for (int x = kOverlayLeft; x < kScreenWidth; ++x) out[x] = in[x] != 0 ? in[x] : out[x];
  }
}

// Source row = RowWave[phase + x] + y - 4, source column = ColumnWave[phase +
// y] + x - 4, the offset taken linearly. Kept quirk: a source column of 320
// reads the first pixel of the next row.
void WarpFrame() {
  int32_t row_shift[kWarpRight - kWarpLeft + 1];
  for (int x = kWarpLeft; x <= kWarpRight; ++x) {
    row_shift[x - kWarpLeft] = (RowWave[(WarpPhase + x) & 255] - 4) * kScreenWidth;
  }
  for (int y = kWarpTop; y <= kWarpBottom; ++y) {
    int32_t row = y * kScreenWidth;
    int32_t column_shift = ColumnWave[(WarpPhase + y) & 255] - 4;
    const uint8_t* source = WobbleSource + row + column_shift;
    uint8_t* canvas = WobbleCanvas + row;
    for (int x = kWarpLeft; x <= kWarpRight; ++x) {
      canvas[x] = source[x + row_shift[x - kWarpLeft]];
    }
  }
}

// ---- The closing slide ------------------------------------------------------------

// Each step copies the screen's left block two rows down and its right block
// two columns right into WobbleSource (column 150 is written twice, the right
// block last), then shows it. Kept quirk: rows 0..39 of columns 0..149 keep
// the undistorted picture. The old machine showed each step; Pace() stands
// for it.
void ClosingSlide() {
  for (int step = 0; step < kSlideSteps; ++step) {
    CopyBlock(0, 38, 150, 197, VideoMemory, 0, 40, WobbleSource);
    CopyBlock(148, 0, 317, 199, VideoMemory, 150, 0, WobbleSource);
    CopyBuffer(WobbleSource, VideoMemory);
    Pace();
  }
}

}  // namespace wobble
