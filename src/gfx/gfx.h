// The graphics unit ULMUNIT: display modes, palette, retrace wait, buffer
// copies, degrees to radians, and the shared frame clock variables.
#pragma once

#include <atomic>
#include <cstdint>

#include "gfx/real.h"
#include "platform/machine.h"

// The demo's clock: advanced by FrameTick (driver) every second retrace,
// read by the driver and every scene. Whole 32-bit reads from any thread.
extern std::atomic<int32_t> FrameCount;
// Start of the current timed wait; main thread only.
extern int32_t TickMark;

// A 320x200 buffer of palette indices, pixel (x, y) at y * 320 + x.
using FrameBuffer = uint8_t*;

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenBytes = 64000;

// A 256x256 texture, texel (u, v) at v * 256 + u, lives in a block one byte
// short of 64 KB: texel (255, 255) has no storage.
inline constexpr uint32_t kTextureBytes = 65535;

void SetGraphicsMode();  // mode 13h: cleared screen, default palette
void SetTextMode();      // mode 3: cleared 80x25 text, cursor top left
void SetColor(int16_t index, int16_t red, int16_t green, int16_t blue);
void GetColor(int16_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
void CopyBuffer(const uint8_t* source, uint8_t* destination);  // 64000 bytes
void ClearBuffer(uint8_t* buffer);                             // 64000 zeros
void CopyBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* source, int16_t dx,
               int16_t dy, uint8_t* destination);
Real DegToRad(int16_t degrees);

// Busy-waits (with Idle) until FrameCount >= tick, signed; no wait if passed.
void WaitForTick(int32_t tick);
// TickMark := FrameCount, then waits until FrameCount differs from it: the
// pacing rule every frame loop shares.
void WaitNextTick();

// The unit's start-up step: text mode and the typed banner (900 ms).
void GraphicsUnitStartup();
