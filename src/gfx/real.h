// The stored 6-byte floating-point type: 8-bit exponent (bias 129, 0 means
// zero), 39-bit fraction with a hidden leading 1, sign bit; 40 significant
// bits in all. Arithmetic happens in long double; storing into a Real rounds
// to the nearest representable value, halves away from zero.
#pragma once

#include <cstdint>

// Rounds x to the nearest value a Real can hold (halves away from zero).
// Values too small for the exponent become 0; the demo never overflows it.
long double RoundToReal(long double x);

struct Real {
  long double value = 0.0L;  // always a value a Real can hold

  Real() = default;
  Real(long double x) : value(RoundToReal(x)) {}  // NOLINT: stores round
  operator long double() const { return value; }  // NOLINT: reads are exact
};

// Round to the nearest integer, halves to the even neighbour (the tables'
// rounding), in extended precision.
int64_t RoundEven(long double x);
