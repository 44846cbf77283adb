// The mask scene. A light source crosses the screen from the left edge to
// the right on a gently waving path and throws a fan of 81 rays, each turning
// at its own speed, additively into a glow buffer. Where "maski.pcx" is set
// the rays give less light, so its shape stands out in the fan. Each frame is
// shown and then the whole glow buffer is halved, which leaves short trails.
#include "scenes/mask.h"

#include <cmath>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/real.h"
#include "platform/machine.h"
#include "scenes/scenes.h"

namespace mask {

// ---- State ------------------------------------------------------------------

uint8_t* GlowBuffer = nullptr;
uint8_t* MaskPicture = nullptr;
int16_t RaySin[kRaySteps + 1];
int16_t RayCos[kRaySteps + 1];
int32_t RayAngle[kRayCount];
int16_t OriginX = 0;
int16_t OriginY = 0;

static void LoadMask();

// Waits for its moment in the music, then shows duration + 1 frames, one a
// tick at most; Esc ends it after the frame in hand. Kept quirk: the two
// blocks stay taken for the rest of the run. Kept quirk: the light source
// has left the screen by the last two frames, which show no rays, and the
// last is cleared by the driver before it is seen.
void MaskScene(int32_t duration) {
  WaitForTick(kMaskStartTick);
  int32_t frames = 0;
  BuildRayTables();
  LoadMask();
  StartRays();
  do {
    WaitNextTick();
    ++frames;
    MoveOrigin();
    CastRays();
    CopyBuffer(GlowBuffer, VideoMemory);
    HalveGlow();
  } while (PortIn(kPortKeyboard) != kScanEsc && frames <= duration);
}

// ---- Tables -----------------------------------------------------------------

// One turn is 1024 steps of a 512-pixel radius; entry 1024 repeats entry 0
// so that an angle of a full turn needs no reduction.
void BuildRayTables() {
  constexpr long double kPi = 3.14159265358979323846264338327950288L;
  for (int i = 0; i <= kRaySteps; ++i) {
    const long double angle = i * kPi / 512;
    RaySin[i] = int16_t(RoundEven(std::sin(angle) * 512));
    RayCos[i] = int16_t(RoundEven(std::cos(angle) * 512));
  }
}

// ---- Load -------------------------------------------------------------------

static void LoadMask() {
  GlowBuffer = GetMem(kMaskBlockBytes);
  ClearBuffer(GlowBuffer);
  MaskPicture = GetMem(kMaskBlockBytes);
  ClearBuffer(MaskPicture);
  ReadPcx("maski.pcx", MaskPicture, kMaskBlockBytes);
  ReadPcxPalette("maski.pcx");
}

void StartRays() {
  for (int i = 0; i < kRayCount; ++i) RayAngle[i] = (173 * i) % kRayAngleTurn;
  OriginX = 0;
  OriginY = 100;
}

// ---- Frame ------------------------------------------------------------------

// Two pixels a frame to the right, bobbing up to 21 rows around row 100 with
// a period of 32 frames.
void MoveOrigin() {
  OriginX = int16_t(OriginX + 2);
  OriginY = int16_t(RaySin[(OriginX * 16) % kRaySteps] / 24 + 100);
}

// Ray i turns by 2 * i a frame; angle 0 points straight up and growing
// angles turn clockwise on the screen.
void CastRays() {
  for (int i = 0; i < kRayCount; ++i) {
    RayAngle[i] += (2 * i) % 5000;
    // Kept quirk: an angle of exactly a full turn is not reduced and reads
    // table entry 1024, which repeats entry 0.
    if (RayAngle[i] > kRayAngleTurn) RayAngle[i] -= kRayAngleTurn;
    const int a = RayAngle[i] >> 4;
    const int32_t x2 = OriginX + RaySin[a];
    const int32_t y2 = OriginY - RayCos[a];
    GlowRay(OriginX, OriginY, x2, y2);
    BeamRay(OriginX, OriginY, x2, y2);
  }
}

// Adds 3 to a glow byte below 252, so it never passes 254.
static inline void Glow3(uint8_t& glow) {
  if (glow < 252) glow = uint8_t(glow + 3);
}

// The soft ray: drawn only from a source outside the mask, as a plus of +3.
// Kept quirk: a source on the mask stops every soft ray of the frame.
void GlowRay(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int32_t origin = y1 * 320 + x1;
  if (origin >= 0 && origin < int32_t(kMaskBlockBytes) && MaskPicture[origin] != 0) return;
  uint8_t* const glow = GlowBuffer;
  WalkRay(x1, y1, x2, y2, [glow](int32_t p) {
    Glow3(glow[p]);
    Glow3(glow[p + 1]);
    Glow3(glow[p + 320]);
    Glow3(glow[p - 1]);
    Glow3(glow[p - 320]);
  });
}

// The bright ray: a +7 centre with a +3 plus around it, skipped wherever the
// mask is set under the centre; the walk goes on past the mask.
void BeamRay(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  uint8_t* const glow = GlowBuffer;
  const uint8_t* const mask = MaskPicture;
  WalkRay(x1, y1, x2, y2, [glow, mask](int32_t p) {
    if (mask[p] != 0) return;
    if (glow[p] < 248) glow[p] = uint8_t(glow[p] + 7);
    Glow3(glow[p + 1]);
    Glow3(glow[p + 320]);
    Glow3(glow[p - 1]);
    Glow3(glow[p - 320]);
  });
}

// Unsigned halving of the visible frame, rounding down: the trails.
void HalveGlow() {
  uint8_t* const glow = GlowBuffer;
  for (int p = 0; p < kScreenBytes; ++p) glow[p] = uint8_t(glow[p] >> 1);
}

}  // namespace mask
