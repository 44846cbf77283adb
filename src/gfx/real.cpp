// Rounding to the 6-byte Real and to the nearest even integer.
#include "gfx/real.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// Rounding the magnitude to 40 significant bits, halves up, done on the bits
// of the two long double formats the builds have: the torus's normals round
// some 50,000 times, which through frexp and ldexp cost milliseconds (and
// more in the page, whose long double is done in software). Both formats
// keep the exponent biased by 16383 in the 15 bits under the sign, so
// |x| < 2^-128 is a biased exponent below 16255. Rounding the significand
// half up to 40 bits is adding half of the 40th bit's weight and dropping
// what is below it; a carry out of the top makes the next power of two.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
// x87 extended: a 64-bit significand with its leading 1 stored, then sign
// and exponent in the next 16 bits.
long double RoundToReal(long double x) {
  if (x == 0.0L || !std::isfinite(x)) return x;
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &x, 10);
  uint64_t significand;
  uint16_t sign_exponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  if ((sign_exponent & 0x7FFF) < 16255) return 0.0L;
  constexpr uint64_t kHalf = uint64_t(1) << 23, kKept = ~((uint64_t(1) << 24) - 1);
  if (significand >= ~kHalf + 1) {
    significand = uint64_t(1) << 63;
    ++sign_exponent;
  } else {
    significand = (significand + kHalf) & kKept;
  }
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &sign_exponent, 2);
  long double r;
  std::memcpy(&r, bytes, sizeof r);
  return r;
}
#elif LDBL_MANT_DIG == 113
// IEEE quadruple: 112 fraction bits under a hidden 1; the 40th significant
// bit is bit 73, so half of it is bit 72, bit 8 of the high word. A carry
// runs on into the exponent by itself.
long double RoundToReal(long double x) {
  if (x == 0.0L || !std::isfinite(x)) return x;
  uint64_t words[2];
  std::memcpy(words, &x, sizeof words);
  if (((words[1] >> 48) & 0x7FFF) < 16255) return 0.0L;
  words[1] = (words[1] + (uint64_t(1) << 8)) & ~((uint64_t(1) << 9) - 1);
  words[0] = 0;
  long double r;
  std::memcpy(&r, words, sizeof r);
  return r;
}
#else
// Any other long double: the magnitude scaled to [2^39, 2^40), rounded half
// up, scaled back.
long double RoundToReal(long double x) {
  if (x == 0.0L || !std::isfinite(x)) return x;
  int exponent = 0;
  long double m = std::frexp(std::fabs(x), &exponent);  // m in [0.5, 1)
  // A Real's smallest normal magnitude is 2^-128 (biased exponent 1).
  if (exponent < -127) return 0.0L;
  long double rounded = std::floor(std::ldexp(m, 40) + 0.5L);  // [2^39, 2^40]
  long double r = std::ldexp(rounded, exponent - 40);
  return x < 0 ? -r : r;
}
#endif

int64_t RoundEven(long double x) { return int64_t(std::nearbyint(x)); }
