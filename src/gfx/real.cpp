// Rounding to the 6-byte Real and to the nearest even integer.
#include "gfx/real.h"

#include <cmath>

long double RoundToReal(long double x) {
  if (x == 0.0L || !std::isfinite(x)) return x;
  int exponent = 0;
  long double m = std::frexp(std::fabs(x), &exponent);  // m in [0.5, 1)
  // A Real's smallest normal magnitude is 2^-128 (biased exponent 1).
  if (exponent < -127) return 0.0L;
  long double scaled = std::ldexp(m, 40);                // [2^39, 2^40)
  long double rounded = std::floor(scaled + 0.5L);       // halves away from zero
  long double r = std::ldexp(rounded, exponent - 40);
  return x < 0 ? -r : r;
}

int64_t RoundEven(long double x) { return int64_t(std::nearbyint(x)); }
