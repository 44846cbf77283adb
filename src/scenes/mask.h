// The mask scene's tables, state and per-frame steps, shared with the tests
// and the benchmark. The scene itself is MaskScene (scenes.h).
#pragma once

#include <cstdint>
#include <cstdlib>

namespace mask {

inline constexpr int32_t kMaskStartTick = 1325;  // FrameCount at which the scene begins
inline constexpr int kRaySteps = 1024;           // table steps in one turn
inline constexpr int kRayCount = 81;
inline constexpr int32_t kRayAngleTurn = 16384;  // ray angles count 1/16384 of a turn
inline constexpr uint32_t kMaskBlockBytes = 65535;

// A ray never plots outside columns 1..318 or rows 1..198, so the plus-shaped
// plot around each point stays inside the frame.
inline constexpr int32_t kRayLeft = 1;
inline constexpr int32_t kRayRight = 318;
inline constexpr int32_t kRayTop = 1;
inline constexpr int32_t kRayBottom = 198;

extern uint8_t* GlowBuffer;   // ray light per pixel, 0..254, shown as it is
extern uint8_t* MaskPicture;  // "maski.pcx": only zero or non-zero matters
extern int16_t RaySin[kRaySteps + 1];  // Round(sin(i * pi / 512) * 512)
extern int16_t RayCos[kRaySteps + 1];  // Round(cos(i * pi / 512) * 512)
extern int32_t RayAngle[kRayCount];    // 0..16384; 16384 itself is kept
extern int16_t OriginX;                // the light source, in pixels
extern int16_t OriginY;

void BuildRayTables();
// Ray angles at their start values and the light source at the left edge.
void StartRays();
// One frame's move of the light source along its waving path.
void MoveOrigin();
// Turns every ray by its own speed and casts it twice, glow and beam.
void CastRays();
void GlowRay(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void BeamRay(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void HalveGlow();

// Bresenham's walk from (x1, y1) towards (x2, y2): plot(offset) for every
// point from the start up to, not including, the end, stopping for good at
// the first point outside the ray bounds. Equal |dx| and |dy| walk y-major.
template <typename Plot>
inline void WalkRay(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Plot plot) {
  const int32_t dx = x2 - x1;
  const int32_t dy = y2 - y1;
  const int32_t ex = 2 * std::abs(dx);
  const int32_t ey = 2 * std::abs(dy);
  const int32_t sx = dx < 0 ? -1 : 1;
  const int32_t sy = dy < 0 ? -1 : 1;
  int32_t x = x1;
  int32_t y = y1;
  if (ex > ey) {
    int32_t error = ey - std::abs(dx);
    while (x != x2) {
      if (x < kRayLeft || x > kRayRight || y < kRayTop || y > kRayBottom) return;
      plot(y * 320 + x);
      if (error >= 0) {
        y += sy;
        error -= ex;
      }
      x += sx;
      error += ey;
    }
  } else {
    int32_t error = ex - std::abs(dy);
    while (y != y2) {
      if (x < kRayLeft || x > kRayRight || y < kRayTop || y > kRayBottom) return;
      plot(y * 320 + x);
      if (error >= 0) {
        x += sx;
        error -= ey;
      }
      y += sy;
      error += ex;
    }
  }
}

}  // namespace mask
