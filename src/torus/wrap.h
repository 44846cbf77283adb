// Two's-complement arithmetic as the 386 does it: 32-bit sums, differences
// and products wrap, divisions truncate toward zero, and a value handed on
// as a 16-bit word keeps its low 16 bits. Used wherever the torus works on
// coordinates a strange object file could push past the 32-bit range.
#pragma once

#include <cstdint>

namespace torus {

inline int32_t Add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Truncating division; the one quotient that does not fit, -2^31 / -1,
// wraps to -2^31 instead of trapping. The divisor is never 0.
inline int32_t Div32(int32_t a, int32_t b) {
  if (b == -1) return Sub32(0, a);
  return a / b;
}

inline int16_t Low16(int32_t a) { return int16_t(uint16_t(uint32_t(a))); }
inline int16_t Add16(int16_t a, int16_t b) { return int16_t(uint16_t(uint16_t(a) + uint16_t(b))); }
inline int16_t Mul16(int16_t a, int16_t b) { return int16_t(uint16_t(uint32_t(a) * uint32_t(b))); }

}  // namespace torus
