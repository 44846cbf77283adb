// The light scene, the last of the sequence. Every frame fills the screen
// with a moving lit surface: a sine table and two height textures give each
// pixel two displacement terms that shift where the colour texture is read
// and, added, form its light level; the light table turns colour and light
// into the palette index shown. The logo sits in the top-left corner. Four
// 8-bit phases move on by fixed steps every frame. No wait for the music and
// no fade of its own: the driver fades around it.
#include "scenes/light.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "gfx/sprite.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace light {

// ---- State ------------------------------------------------------------------

uint8_t* LightHeightA = nullptr;
uint8_t* LightHeightB = nullptr;
uint8_t* ColourTexture = nullptr;
uint8_t* LightTable = nullptr;
uint8_t* LightWave = nullptr;
uint8_t* LightFrame = nullptr;
Sprite LightLogo;
ClipWindow LightClip;
uint8_t WaveStep = 0;
uint8_t DriftA = 0;
uint8_t DriftB = 0;
uint8_t DriftC = 0;
int16_t FrameNumber = 0;

static constexpr uint32_t kLightWaveBytes = 256;
static constexpr uint32_t kLogoBytes = kLogoWidth * kLogoHeight;

static void TakeLightBlocks();
static void LoadLightPictures();
static void LoadLightPalette();
static void LoadLightTable();

// Draws duration + 1 frames, one a tick at most (it counts frames, not
// ticks); Esc ends it after the frame in hand. Kept quirk: its blocks stay
// taken; it is the last scene to run.
void LightScene(int32_t duration) {
  TakeLightBlocks();
  SetClipWindow(LightClip, 0, 0, 319, 199);
  LoadLightPictures();
  LoadLightPalette();
  BuildLightWave();
  LoadLightTable();
  DriftA = 0;
  DriftB = 0;
  DriftC = 0;
  FrameNumber = 0;
  WaveStep = 0;
  do {
    WaitNextTick();
    FrameNumber = int16_t(FrameNumber + 1);
    WaveStep = uint8_t(WaveStep + 1);
    ComputeLightFrame();
    DrawSprite(LightLogo, LightClip, 0, 0, 0, LightFrame);
    CopyBuffer(LightFrame, VideoMemory);
    DriftA = uint8_t(DriftA + 2);
    DriftB = uint8_t(DriftB + 2);
    DriftC = uint8_t(DriftC - 1);
  } while (PortIn(kPortKeyboard) != kScanEsc && FrameNumber <= duration);
}

// ---- Tables -----------------------------------------------------------------

// A full sine period over 256 entries, lifted to 0..128.
void BuildLightWave() {
  constexpr long double kPi = 3.14159265358979323846264338327950288L;
  for (int i = 0; i < 256; ++i) {
    LightWave[i] = uint8_t(RoundEven((std::sin(i * kPi / 128) + 1) * 64));
  }
}

// ---- Load -------------------------------------------------------------------

// A block with nothing of the heap's left in it, so a picture that decodes
// short leaves zeros rather than stale bytes.
static uint8_t* TakeBlock(uint32_t size) {
  uint8_t* block = GetMem(size);
  std::memset(block, 0, size);
  return block;
}

static void TakeLightBlocks() {
  LightHeightA = TakeBlock(kTextureBytes);
  ClearBuffer(LightHeightA);
  LightHeightB = TakeBlock(kTextureBytes);
  ClearBuffer(LightHeightB);
  LightFrame = TakeBlock(kScreenBytes);
  ClearBuffer(LightFrame);
  LightTable = TakeBlock(kLightTableBytes);
  ColourTexture = TakeBlock(kTextureBytes);
  LightWave = TakeBlock(kLightWaveBytes);
  LightLogo.Bank = TakeBlock(kLogoBytes);
}

// The logo is cut out of "hsofk.pcx" before the colour texture is loaded
// over the same block.
static void LoadLightPictures() {
  LoadPcx("hsofk.pcx", ColourTexture, kTextureBytes);
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, ColourTexture);
  LoadPcx("tex3.pcx", ColourTexture, kTextureBytes);
  LoadPcx("tex1.pcx", LightHeightB, kTextureBytes);
  LoadPcx("tex2.pcx", LightHeightA, kTextureBytes);
}

// 256 entries of red, green, blue, already in the display's 0..63 range,
// set one by one as they are read. Kept quirk: no range check; the DAC keeps
// the low 6 bits of whatever the file holds.
static void LoadLightPalette() {
  DataFile* file = FileOpen("light.pal");
  if (!file) RunError(2, "light.pal", std::string("cannot open the palette file: ") + FileOpenFailure());
  for (int i = 0; i < 256; ++i) {
    uint8_t rgb[3];
    for (uint8_t& component : rgb) {
      if (FileRead(file, &component, 1) != 1) {
        FileClose(file);
        RunError(100, "light.pal", "the palette file is shorter than 768 bytes");
      }
    }
    SetColor(int16_t(i), rgb[0], rgb[1], rgb[2]);
  }
  FileClose(file);
}

// The first 65535 bytes of "light.out", in one read.
static void LoadLightTable() {
  DataFile* file = FileOpen("light.out");
  if (!file) RunError(2, "light.out", std::string("cannot open the light table: ") + FileOpenFailure());
  if (FileRead(file, LightTable, kLightTableBytes) != kLightTableBytes) {
    FileClose(file);
    RunError(100, "light.out", "the light table is shorter than 65535 bytes");
  }
  FileClose(file);
}

// ---- Frame ------------------------------------------------------------------

// Kept quirk: a texture index of 65535 has no storage and reads texel 0.
static inline uint16_t Texel(uint16_t index) { return index == 65535 ? 0 : index; }

// Every sum is taken modulo 256. Per pixel (row y, column j): hi and lo from
// the wave; a from height A, displaced by them; b from height B, displaced
// by a; the colour k read at a place shifted by a and b; light level a + b.
// The parts of each index that depend only on the column are set up once a
// frame; a row is then done in passes: the index passes are plain byte sums
// over the whole row, which the compiler does 16 or 32 pixels at a time, and
// each read pass does nothing but look its row of texels up. The textures
// are read through local pointers the frame is known not to overlap, so the
// writes to the frame do not make the compiler fetch them again.
void ComputeLightFrame() {
  static uint8_t row_a[kScreenWidth];     // hi + Q
  static uint8_t column_a[kScreenWidth];  // lo + j
  static uint8_t row_b[kScreenWidth];     // R + P - j
  static uint8_t column_k[kScreenWidth];  // P - j
  static uint8_t column_half[kScreenWidth];  // j / 2
  static uint16_t index[kScreenWidth];
  static uint8_t texel[kScreenWidth];
  static uint8_t a[kScreenWidth];
  static uint8_t level[kScreenWidth];
  const uint8_t* __restrict const height_a = LightHeightA;
  const uint8_t* __restrict const height_b = LightHeightB;
  const uint8_t* __restrict const colour = ColourTexture;
  const uint8_t* __restrict const table = LightTable;
  uint8_t* __restrict const frame = LightFrame;
  const uint8_t t = WaveStep;
  const uint8_t p = DriftA;
  const uint8_t q = DriftB;
  const uint8_t r = DriftC;
  for (int j = 0; j < kScreenWidth; ++j) {
    row_a[j] = uint8_t(LightWave[uint8_t(t + 64 - j)] + q);
    column_a[j] = uint8_t(LightWave[j >> 1] + j);
    row_b[j] = uint8_t(r + p - j);
    column_k[j] = uint8_t(p - j);
    column_half[j] = uint8_t(j >> 1);
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    const uint8_t row = uint8_t(y);
    for (int j = 0; j < kScreenWidth; ++j) {
      index[j] = Texel(uint16_t(uint8_t(row_a[j] + row) << 8 | uint8_t(column_a[j] - row)));
    }
#pragma GCC unroll 8
    for (int j = 0; j < kScreenWidth; ++j) texel[j] = height_a[index[j]];
    for (int j = 0; j < kScreenWidth; ++j) {
      a[j] = uint8_t(texel[j] >> 1);
      index[j] = uint16_t(uint8_t(row_b[j] + row + a[j]) << 8 | column_half[j]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < kScreenWidth; ++j) texel[j] = height_b[index[j]];
    for (int j = 0; j < kScreenWidth; ++j) {
      const uint8_t b = uint8_t(texel[j] >> 1);
      index[j] = Texel(uint16_t(uint8_t(row + a[j]) << 8 | uint8_t(column_k[j] + b)));
      // Kept quirk: a + b is at most 254, so light level 255 is never read.
      level[j] = uint8_t(a[j] + b);
    }
    uint8_t* __restrict const out = frame + y * kScreenWidth;
#pragma GCC unroll 8
    for (int j = 0; j < kScreenWidth; ++j) out[j] = table[colour[index[j]] << 8 | level[j]];
  }
}

}  // namespace light
