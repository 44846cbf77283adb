// Tunnel two: the second, gentler flight, racing the other way, with a
// jittering logo, colour 0 flashing white on the music's beat and a long
// dim-out over the last 63 frames.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "gfx/sprite.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "scenes/tunnel_two.h"
#include "sound/sound.h"

namespace tunnel_two {

// ---- State ------------------------------------------------------------------

static constexpr int32_t kStartTick = 1635;
static constexpr int kLogoWidth = 160;
static constexpr int kLogoHeight = 30;
static constexpr uint16_t kJitterPositions = 6;  // the logo moves by 0..5 pixels
static constexpr int32_t kDimFrames = 63;

static constexpr uint32_t kTableBytes = tunnel::kShiftEntries * sizeof(uint16_t);
static constexpr uint32_t kLogoBytes = kLogoWidth * kLogoHeight;

static uint16_t* ColumnShiftTable;
static uint16_t* RowShiftTable;
static uint8_t* TunnelFrame;
static uint8_t* WarpedTexture;
static uint8_t* TunnelTexture;
static uint8_t* ColumnPlane;
static uint8_t* SparePlane;
static uint8_t* RowPlane;
static Sprite TunnelLogo;
static ClipWindow Clip;

// The warp phases carry on from wherever they were: the scene runs once.
static int16_t ShiftPhaseU = 0;
static int16_t ShiftPhaseV = 0;
// Only its low byte reaches the painter; it is never wrapped.
static int32_t RowScroll;
static int32_t FrameNumber;

static void LoadTunnelTwo(const char* picture);
static void DrawTunnelTwoFrame();
static void ReleaseTunnelTwo();

void TunnelTwoScene(const char* picture, int32_t duration) {
  LoadTunnelTwo(picture);
  WaitForTick(kStartTick);
  FrameNumber = 0;
  while (true) {
    WaitNextTick();
    ++FrameNumber;
    DrawTunnelTwoFrame();
    // The frames left, in wrapping signed 32-bit arithmetic.
    int32_t left = int32_t(uint32_t(duration) - uint32_t(FrameNumber));
    if (left >= 0 && left < kDimFrames) tunnel::DimPalette(uint16_t(left));
    BeatFlash(MusicGetInfo().Row);
    // Kept quirk: the last frame is drawn, but the driver clears the screen
    // before the next retrace, so it is never seen.
    if (PortIn(kPortKeyboard) == kScanEsc || FrameNumber > duration) break;
  }
  ReleaseTunnelTwo();
}

// ---- Tables -------------------------------------------------------------------

// Whole degrees over the 256 entries: column shifts of 0..15 texels, row
// shifts of 0..3.
void BuildShiftTablesTwo(uint16_t* column_table, uint16_t* row_table) {
  for (int i = 0; i < tunnel::kShiftEntries; ++i) {
    long double degrees = (long double)i / 255 * 360;
    Real rad = DegToRad(int16_t(RoundEven(degrees)));
    column_table[i] = uint16_t(RoundEven(std::sin(rad.value) * 2000 + 2000));
    row_table[i] = uint16_t(RoundEven(std::cos(rad.value) * 500 + 500));
  }
}

// ---- Load -------------------------------------------------------------------------

static void LoadTunnelTwo(const char* picture) {
  ColumnShiftTable = reinterpret_cast<uint16_t*>(GetMem(kTableBytes));
  RowShiftTable = reinterpret_cast<uint16_t*>(GetMem(kTableBytes));
  BuildShiftTablesTwo(ColumnShiftTable, RowShiftTable);

  TunnelFrame = GetMem(kScreenBytes);
  WarpedTexture = GetMem(kTextureBytes);
  TunnelTexture = GetMem(kTextureBytes);
  ColumnPlane = GetMem(tunnel::kMapPlaneBytes);
  SparePlane = GetMem(tunnel::kMapPlaneBytes);
  RowPlane = GetMem(tunnel::kMapPlaneBytes);
  TunnelLogo.Bank = GetMem(kLogoBytes);

  // The logo is the top-left corner of a 320-wide picture.
  LoadPcx("texti.pcx", TunnelTexture, kTextureBytes);
  GrabSprite(TunnelLogo, 0, 0, 0, kLogoWidth, kLogoHeight, TunnelTexture);
  SetClipWindow(Clip, 0, 0, kScreenWidth - 1, kScreenHeight - 1);
  LoadPcx(picture, TunnelTexture, kTextureBytes);
  LoadPcxPalette(picture);

  tunnel::ReadTunnelMap("tunnel02.raw", ColumnPlane, RowPlane, SparePlane);
  RowScroll = 100;
  ClearBuffer(TunnelFrame);
}

// ---- Frame ------------------------------------------------------------------------------

static void DrawTunnelTwoFrame() {
  ShiftPhaseU = int16_t(ShiftPhaseU + 4);
  ShiftPhaseV = int16_t(ShiftPhaseV + 4);
  if (ShiftPhaseU > 255) ShiftPhaseU = int16_t(ShiftPhaseU - 256);
  if (ShiftPhaseV > 255) ShiftPhaseV = int16_t(ShiftPhaseV - 256);

  tunnel::WarpTexture(WarpedTexture, TunnelTexture, ColumnShiftTable, RowShiftTable, ShiftPhaseU,
              ShiftPhaseV);
  tunnel::RenderTunnel(TunnelFrame, WarpedTexture, ColumnPlane, RowPlane, RowScroll);
  RowScroll = int32_t(uint32_t(RowScroll) + 4);
  for (int y = 0; y < kScreenHeight; ++y) TunnelFrame[y * kScreenWidth] = 0;

  // x first, then y, from the shared generator.
  int16_t x = int16_t(Random(kJitterPositions));
  int16_t y = int16_t(Random(kJitterPositions));
  DrawSprite(TunnelLogo, Clip, 0, x, y, TunnelFrame);
  CopyBuffer(TunnelFrame, VideoMemory);
}

// Colour 0 is set every frame, white or black, whatever the dimmer left.
// Kept quirk: so the beat flashes at full white until the last frame.
void BeatFlash(uint16_t row) {
  if (row % 16 < 2) {
    SetColor(0, 63, 63, 63);
  } else {
    SetColor(0, 0, 0, 0);
  }
}

// ---- Release ------------------------------------------------------------------------------

static void ReleaseTunnelTwo() {
  FreeMem(TunnelLogo.Bank, kLogoBytes);
  TunnelLogo.Bank = nullptr;
  FreeMem(RowPlane, tunnel::kMapPlaneBytes);
  FreeMem(SparePlane, tunnel::kMapPlaneBytes);
  FreeMem(ColumnPlane, tunnel::kMapPlaneBytes);
  FreeMem(TunnelTexture, kTextureBytes);
  FreeMem(WarpedTexture, kTextureBytes);
  FreeMem(TunnelFrame, kScreenBytes);
  FreeMem(reinterpret_cast<uint8_t*>(RowShiftTable), kTableBytes);
  FreeMem(reinterpret_cast<uint8_t*>(ColumnShiftTable), kTableBytes);
}

}  // namespace tunnel_two
