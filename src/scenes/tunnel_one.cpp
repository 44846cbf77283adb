// Tunnel one: a flight through a warped texture, five captions
// sliding down the left edge during the first frames, dimmed to black over
// the last 31 frames.
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "gfx/sprite.h"
#include "platform/machine.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "scenes/tunnel_one.h"

namespace tunnel_one {

// ---- State ------------------------------------------------------------------

static constexpr int32_t kStartTick = 1075;
static constexpr int kCaptionCount = 5;
static constexpr int kCaptionWidth = 160;
static constexpr int kCaptionHeight = 18;
static constexpr int kCaptionPitch = 21;   // rows between captions in the picture
static constexpr int kCaptionFrames = 17;  // frames each caption stays
static constexpr int32_t kCaptionLastFrame = 84;
static constexpr int kCaptionStep = 40;  // rows between captions on screen
static constexpr int32_t kDimFrames = 31;

static constexpr uint32_t kTableBytes = tunnel::kShiftEntries * sizeof(uint16_t);
static constexpr uint32_t kCaptionBytes = kCaptionCount * kCaptionWidth * kCaptionHeight;

static uint16_t* ColumnShiftTable;
static uint16_t* RowShiftTable;
static uint8_t* TunnelFrame;
static uint8_t* WarpedTexture;
static uint8_t* TunnelTexture;
static uint8_t* ColumnPlane;
static uint8_t* SparePlane;
static uint8_t* RowPlane;
static Sprite CaptionSprites;
static ClipWindow Clip;

// The warp phases carry on from wherever they were: the scene runs once.
static int16_t ShiftPhaseU = 0;
static int16_t ShiftPhaseV = 0;
static int32_t RowScroll;
static int32_t FrameNumber;

static void LoadTunnelOne(const char* picture);
static void DrawTunnelOneFrame();
static void ReleaseTunnelOne();

void TunnelOneScene(const char* picture, int32_t duration) {
  LoadTunnelOne(picture);
  WaitForTick(kStartTick);
  FrameNumber = 0;
  while (true) {
    WaitNextTick();
    ++FrameNumber;
    DrawTunnelOneFrame();
    // The frames left, in wrapping signed 32-bit arithmetic.
    int32_t left = int32_t(uint32_t(duration) - uint32_t(FrameNumber));
    if (left >= 0 && left < kDimFrames) tunnel::DimPalette(uint16_t(2 * left));
    // Kept quirk: the last frame is drawn, but the driver clears the screen
    // before the next retrace, so it is never seen.
    if (PortIn(kPortKeyboard) == kScanEsc || FrameNumber > duration) break;
  }
  ReleaseTunnelOne();
}

// ---- Tables -------------------------------------------------------------------

// Sines around 128, scaled so that bits 8..15 sweep -64..31 texels.
void BuildShiftTablesOne(uint16_t* column_table, uint16_t* row_table) {
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 0; i < tunnel::kShiftEntries; ++i) {
    long double angle = i * pi / 128;
    column_table[i] = uint16_t(RoundEven((std::sin(angle) + 128) * 12256));
    row_table[i] = uint16_t(RoundEven((std::cos(angle) + 128) * 12256));
  }
}

// ---- Load -------------------------------------------------------------------------

static void LoadTunnelOne(const char* picture) {
  ColumnShiftTable = reinterpret_cast<uint16_t*>(GetMem(kTableBytes));
  RowShiftTable = reinterpret_cast<uint16_t*>(GetMem(kTableBytes));
  BuildShiftTablesOne(ColumnShiftTable, RowShiftTable);

  TunnelFrame = GetMem(kScreenBytes);
  WarpedTexture = GetMem(kTextureBytes);
  TunnelTexture = GetMem(kTextureBytes);
  ColumnPlane = GetMem(tunnel::kMapPlaneBytes);
  SparePlane = GetMem(tunnel::kMapPlaneBytes);
  RowPlane = GetMem(tunnel::kMapPlaneBytes);
  CaptionSprites.Bank = GetMem(kCaptionBytes);

  // The captions sit one below another in a 320-wide picture.
  LoadPcx("texti2.pcx", TunnelTexture, kTextureBytes);
  for (int i = 0; i < kCaptionCount; ++i) {
    GrabSprite(CaptionSprites, int16_t(i), 0, int16_t(kCaptionPitch * i), kCaptionWidth,
               kCaptionHeight, TunnelTexture);
  }
  LoadPcx(picture, TunnelTexture, kTextureBytes);
  LoadPcxPalette(picture);
  SetClipWindow(Clip, 0, 0, kScreenWidth - 1, kScreenHeight - 1);

  tunnel::ReadTunnelMap("tunnel01.raw", ColumnPlane, RowPlane, SparePlane);
  RowScroll = 100;
  ClearBuffer(TunnelFrame);
}

// ---- Frame ------------------------------------------------------------------------------

static void DrawTunnelOneFrame() {
  ShiftPhaseU = int16_t(ShiftPhaseU + 4);
  if (ShiftPhaseU > 255) ShiftPhaseU = int16_t(ShiftPhaseU - 256);
  if (ShiftPhaseU < 0) ShiftPhaseU = int16_t(ShiftPhaseU + 256);
  ShiftPhaseV = int16_t(ShiftPhaseV + 4);
  if (ShiftPhaseV > 255) ShiftPhaseV = int16_t(ShiftPhaseV - 256);
  if (ShiftPhaseV < 0) ShiftPhaseV = int16_t(ShiftPhaseV + 256);

  tunnel::WarpTexture(WarpedTexture, TunnelTexture, ColumnShiftTable, RowShiftTable, ShiftPhaseU,
              ShiftPhaseV);
  tunnel::RenderTunnel(TunnelFrame, WarpedTexture, ColumnPlane, RowPlane, RowScroll);
  for (int y = 0; y < kScreenHeight; ++y) TunnelFrame[y * kScreenWidth] = 0;

  if (FrameNumber <= kCaptionLastFrame) {
    int k = (FrameNumber / kCaptionFrames) % kCaptionCount;
    DrawSprite(CaptionSprites, Clip, int16_t(k), 0, int16_t(kCaptionStep * k), TunnelFrame);
  }
  CopyBuffer(TunnelFrame, VideoMemory);

  --RowScroll;
  if (RowScroll < 0) RowScroll += 256;
  if (RowScroll > 255) RowScroll -= 256;
}

// ---- Release ------------------------------------------------------------------------------

static void ReleaseTunnelOne() {
  FreeMem(CaptionSprites.Bank, kCaptionBytes);
  CaptionSprites.Bank = nullptr;
  FreeMem(RowPlane, tunnel::kMapPlaneBytes);
  FreeMem(SparePlane, tunnel::kMapPlaneBytes);
  FreeMem(ColumnPlane, tunnel::kMapPlaneBytes);
  FreeMem(TunnelTexture, kTextureBytes);
  FreeMem(WarpedTexture, kTextureBytes);
  FreeMem(TunnelFrame, kScreenBytes);
  FreeMem(reinterpret_cast<uint8_t*>(RowShiftTable), kTableBytes);
  FreeMem(reinterpret_cast<uint8_t*>(ColumnShiftTable), kTableBytes);
}

}  // namespace tunnel_one
