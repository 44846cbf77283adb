// The environment-mapped triangle filler: affine texture coordinates in
// screen space, 6-bit fixed point, into a 320x200 frame buffer.
#pragma once

#include <cstdint>

namespace torus {

struct TriangleVertex {
  int32_t x = 0;  // screen pixel; may lie far off the screen
  int32_t y = 0;
  int16_t u = 0;  // texel column and row in the texture
  int16_t v = 0;
};

// The textures the filler draws from, numbered from 1; rows of 320 bytes in
// a 65535-byte block. The torus scene puts its environment map at 1.
inline constexpr int kTextureCount = 1;
inline constexpr int kEnvMapTexture = 1;
extern uint8_t* TextureList[kTextureCount + 1];

// Fills the triangle P1, P2, P3 (any order, either winding) from texture
// number `texture` into destination. Rows below 199 end the triangle; row 0
// and column 319 are never written.
void FillTriangle(const TriangleVertex& p1, const TriangleVertex& p2, const TriangleVertex& p3,
                  int texture, uint8_t* destination);

// Pixels x1..x2-1 of row y; u, v, du and dv are 16-bit fixed point with 6
// fraction bits and wrap as 16-bit words.
void DrawSpan(int16_t x1, int16_t x2, int16_t y, int16_t u, int16_t v, int16_t du, int16_t dv,
              uint8_t* destination, const uint8_t* texture);

}  // namespace torus
