// Shared helpers of the content generator.
#include "common.h"

#include <cstdio>
#include <cstdlib>

namespace gen {

// The stops sit evenly over the count: with 5 entries and 3 stops, entry 3 lands at position 1.5,
// halfway between the last two. The stops must not be empty, and first + count must stay within
// 256.
void Ramp(Palette& pal, int first, int count, const std::vector<Color>& stops) {
  for (int i = 0; i < count; ++i) {
    double t = count > 1 ? double(i) / (count - 1) : 0.0;
    double pos = t * double(stops.size() - 1);
    int k = int(pos);
    // The last entry falls exactly on the last stop; stepping k back keeps k + 1 in range and
    // mixes with a fraction of 1.
    if (k >= int(stops.size()) - 1) k = int(stops.size()) - 2;
    if (k < 0) k = 0;
    Color c = stops.size() == 1 ? stops[0] : MixColor(stops[k], stops[k + 1], pos - k);
    pal[first + i] = ToRgb(c);
  }
}

// The half step keeps thresholds between 1/32 and 31/32, so an exact ramp level is never dithered.
double Bayer(int x, int y) {
  static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

// Level 0.5 on 64 entries gives 31.5: half the pixels of each 4x4 tile take entry 31, the others
// 32.
uint8_t RampIndex(int first, int count, double level, int x, int y) {
  double v = Clamp(level, 0.0, 1.0) * (count - 1);
  int base = int(v);
  if (base < count - 1 && v - base > Bayer(x, y)) ++base;
  return uint8_t(first + base);
}

// The pictures depend on these exact constants and shifts; changing one changes all noise built on
// it.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

double HashUnit(uint32_t x, uint32_t y, uint32_t seed) { return Hash(x, y, seed) * (1.0 / 4294967296.0); }

// The remainder of a negative number is negative in C++, so it is shifted up: -1 with period 8
// becomes 7.
static uint32_t Wrap(int v, int period) {
  if (period <= 0) return uint32_t(v);
  int m = v % period;
  return uint32_t(m < 0 ? m + period : m);
}

// Slope and curvature are zero at 0 and 1, so neighbouring noise cells join without visible
// creases.
static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

double ValueNoise(double x, double y, uint32_t seed, int period) {
  int xi = int(std::floor(x)), yi = int(std::floor(y));
  double fx = Fade(x - xi), fy = Fade(y - yi);
  double a = HashUnit(Wrap(xi, period), Wrap(yi, period), seed);
  double b = HashUnit(Wrap(xi + 1, period), Wrap(yi, period), seed);
  double c = HashUnit(Wrap(xi, period), Wrap(yi + 1, period), seed);
  double d = HashUnit(Wrap(xi + 1, period), Wrap(yi + 1, period), seed);
  return Mix(Mix(a, b, fx), Mix(c, d, fx), fy);
}

// Turns the hash's top 24 bits into a direction and returns the offset's dot product with that
// unit vector.
static double Grad(uint32_t h, double dx, double dy) {
  double angle = (h >> 8) * (2.0 * kPi / 16777216.0);
  return std::cos(angle) * dx + std::sin(angle) * dy;
}

double GradientNoise(double x, double y, uint32_t seed, int period) {
  int xi = int(std::floor(x)), yi = int(std::floor(y));
  double dx = x - xi, dy = y - yi;
  double fx = Fade(dx), fy = Fade(dy);
  double a = Grad(Hash(Wrap(xi, period), Wrap(yi, period), seed), dx, dy);
  double b = Grad(Hash(Wrap(xi + 1, period), Wrap(yi, period), seed), dx - 1, dy);
  double c = Grad(Hash(Wrap(xi, period), Wrap(yi + 1, period), seed), dx, dy - 1);
  double d = Grad(Hash(Wrap(xi + 1, period), Wrap(yi + 1, period), seed), dx - 1, dy - 1);
  // Unit gradients in two dimensions peak near 0.707, so the square root of 2 brings the range to
  // about -1..1.
  return Mix(Mix(a, b, fx), Mix(c, d, fx), fy) * 1.41421356;
}

// Dividing by the summed amplitudes keeps the range whatever the octave count, which must be at
// least 1.
double Fbm(double x, double y, uint32_t seed, int octaves, int period, double gain) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * GradientNoise(x, y, seed + uint32_t(o) * 977u, period);
    norm += amp;
    amp *= gain;
    x *= 2;
    y *= 2;
    // The period doubles with the coordinates, so every octave still repeats over the same stretch
    // of the picture.
    if (period > 0) period *= 2;
  }
  return sum / norm;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "contentgen: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
  // Buffered bytes may only reach the disk here, so a full disk can first show up at the close.
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "contentgen: cannot finish %s\n", path.c_str());
    std::exit(1);
  }
}

// Each pass blurs rows from a into b, then columns from b back into a, so a holds the result even
// after zero passes. Edge samples repeat, which keeps the divisor at 2r + 1 everywhere.
Field Blur(const Field& f, int r, int passes) {
  Field a = f, b(f.width, f.height);
  for (int p = 0; p < passes; ++p) {
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        double s = 0;
        for (int k = -r; k <= r; ++k) {
          int xx = int(Clamp(x + k, 0, f.width - 1));
          s += a.At(xx, y);
        }
        b.At(x, y) = float(s / (2 * r + 1));
      }
    }
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        double s = 0;
        for (int k = -r; k <= r; ++k) {
          int yy = int(Clamp(y + k, 0, f.height - 1));
          s += b.At(x, yy);
        }
        a.At(x, y) = float(s / (2 * r + 1));
      }
    }
  }
  return a;
}

}  // namespace gen
