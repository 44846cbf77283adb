// The graphics unit's elementary operations and the 6-byte Real.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/real.h"
#include "platform/pc.h"

TEST(Dac, ReadsBackWhatWasWrittenAndKeepsSixBits) {
  SetColor(7, 63, 1, 32);
  uint8_t r, g, b;
  GetColor(7, r, g, b);
  EXPECT_EQ(r, 63);
  EXPECT_EQ(g, 1);
  EXPECT_EQ(b, 32);
  // The index moves on after blue; a written value keeps its low 6 bits.
  PortOut(kPortDacWriteIndex, 255);
  for (uint8_t v : {0xFF, 0x40, 0x41, 5, 6, 7}) PortOut(kPortDacData, v);
  GetColor(255, r, g, b);
  EXPECT_EQ(r, 63);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 1);
  GetColor(0, r, g, b);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(b, 7);
}

TEST(Modes, GraphicsClearsAndLoadsTheDefaultPalette) {
  std::memset(Pc.video, 9, 64000);
  SetGraphicsMode();
  for (int i = 0; i < 65536; i += 997) ASSERT_EQ(Pc.video[i], 0);
  struct { int index; uint8_t r, g, b; } expect[] = {
      {0, 0, 0, 0}, {1, 0, 0, 42}, {6, 42, 21, 0}, {7, 42, 42, 42}, {15, 63, 63, 63},
      {16, 0, 0, 0}, {31, 63, 63, 63}, {32, 0, 0, 63}, {40, 63, 0, 0}, {44, 63, 63, 0},
      {48, 0, 63, 0}, {52, 0, 63, 63}, {248, 0, 0, 0}};
  for (auto& e : expect) {
    uint8_t r, g, b;
    GetColor(int16_t(e.index), r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{e.r, e.g, e.b})) << e.index;
  }
  SetTextMode();
  EXPECT_EQ(Pc.text_char[0], 0x20);
  EXPECT_EQ(Pc.text_attr[1999], 0x07);
}

TEST(CopyBlock, EmptyOnePixelAndOverlapOrder) {
  std::vector<uint8_t> src(65536), dst(65536, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
  CopyBlock(5, 5, 4, 9, src.data(), 0, 0, dst.data());
  CopyBlock(5, 5, 9, 4, src.data(), 0, 0, dst.data());
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 65536);
  CopyBlock(3, 2, 3, 2, src.data(), 10, 20, dst.data());
  EXPECT_EQ(dst[20 * 320 + 10], src[2 * 320 + 3]);
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 0), 65535);
  // Rows go top to bottom: copying a block one row down within one buffer
  // smears its first row downwards.
  std::vector<uint8_t> buf = src;
  CopyBlock(0, 0, 6, 3, buf.data(), 0, 1, buf.data());
  for (int y = 1; y <= 4; ++y)
    for (int x = 0; x <= 6; ++x) EXPECT_EQ(buf[y * 320 + x], src[x]) << x << "," << y;
}

// A row that runs past 64 KB goes on at offset 0, and a row copied onto
// itself one byte to the right moves in four-byte units, each read whole
// before it is written.
TEST(CopyBlock, RowsWrapAt64KAndOverlapGoesByFourByteUnits) {
  std::vector<uint8_t> src(65536), dst(65536, 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 1);
  CopyBlock(0, 0, 99, 1, src.data(), 220, 204, dst.data());  // to 65500
  for (int y = 0; y <= 1; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(dst[(65500 + y * 320 + x) & 0xFFFF], src[y * 320 + x]) << x << "," << y;
  }
  std::vector<uint8_t> buf = src;
  CopyBlock(0, 0, 7, 0, buf.data(), 1, 0, buf.data());
  const std::vector<uint8_t> want = {src[0], src[0], src[1], src[2], src[3], src[3], src[5], src[6], src[7], src[9]};
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 10), want);
}

TEST(DegToRad, RoundsToARealOf40Bits) {
  EXPECT_EQ(DegToRad(0).value, 0.0L);
  long double pi = DegToRad(180);
  EXPECT_NEAR(double(pi), M_PI, 1e-11);
  EXPECT_EQ(DegToRad(-90).value, -RoundToReal(pi / 2));
  // 40 significant bits: the value times 2^39 / 2^exponent is an integer.
  int e;
  long double m = std::frexp(pi, &e);
  EXPECT_EQ(std::ldexp(m, 40), std::floor(std::ldexp(m, 40)));
  EXPECT_NE(pi, 3.14159265358979323851L);
}

TEST(Real, RoundsHalvesAwayFromZero) {
  long double one = 1.0L, half_ulp = std::ldexp(1.0L, -40);  // ulp of 1 is 2^-39
  EXPECT_EQ(RoundToReal(one + half_ulp), one + 2 * half_ulp);
  EXPECT_EQ(RoundToReal(-(one + half_ulp)), -(one + 2 * half_ulp));
  EXPECT_EQ(RoundToReal(one + half_ulp * 0.99L), one);
  EXPECT_EQ(RoundEven(2.5L), 2);
  EXPECT_EQ(RoundEven(3.5L), 4);
  EXPECT_EQ(RoundEven(-2.5L), -2);
  EXPECT_EQ(RoundEven(22.5L), 22);
  EXPECT_EQ(RoundEven(67.5L), 68);
}

// The rule as the 6-byte Real states it, in plain long double arithmetic.
long double RealByTheRule(long double x) {
  if (x == 0.0L || !std::isfinite(x)) return x;
  int exponent = 0;
  long double m = std::frexp(std::fabs(x), &exponent);
  if (exponent < -127) return 0.0L;
  long double r = std::ldexp(std::floor(std::ldexp(m, 40) + 0.5L), exponent - 40);
  return x < 0 ? -r : r;
}

// Significands of every kind (halves, one short of a half, all ones that
// carry into the next power of two, random bits) at exponents across the
// demo's range and at the edge where values become 0.
TEST(Real, RoundingMatchesTheRuleOnEverySignificand) {
  std::vector<long double> significands;  // in [1, 2)
  const long double bit40 = std::ldexp(1.0L, -39), below = std::ldexp(1.0L, -LDBL_MANT_DIG + 1);
  for (long double base : {1.0L, 1.5L, 2.0L - bit40}) {
    for (long double tail : {0.0L, bit40 / 2, bit40 / 2 - below, bit40 / 2 + below, bit40 - below}) {
      significands.push_back(base + tail);
    }
  }
  uint64_t seed = 99;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    significands.push_back(1.0L + std::ldexp(static_cast<long double>(seed >> 1), -63));
  }
  for (int exponent : {-200, -129, -128, -127, -126, -40, -1, 0, 1, 6, 12, 31, 100, 127}) {
    for (long double s : significands) {
      for (long double x : {std::ldexp(s, exponent), -std::ldexp(s, exponent)}) {
        ASSERT_EQ(RoundToReal(x), RealByTheRule(x)) << static_cast<double>(x) << " at 2^" << exponent;
      }
    }
  }
  EXPECT_EQ(RoundToReal(std::ldexp(2.0L - bit40 / 4, 5)), 64.0L);
  EXPECT_TRUE(std::signbit(RoundToReal(-0.0L)));
  EXPECT_TRUE(std::isinf(RoundToReal(-INFINITY)));
  EXPECT_TRUE(std::isnan(RoundToReal(NAN)));
}
