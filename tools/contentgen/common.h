// Shared pieces of the content generator: indexed pictures with their
// palettes, colour ramps, deterministic noise and small maths helpers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace gen {

constexpr double kPi = 3.14159265358979323846;

// One palette entry in display units, each component 0..63.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};
using Palette = std::array<Rgb, 256>;

// An 8-bit indexed picture, pixel (x, y) at y * width + x.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  Palette palette{};

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), pixels(size_t(w) * h, 0) {}
  uint8_t& At(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A greyscale coverage or height field, values nominally 0..1.
struct Field {
  int width = 0;
  int height = 0;
  std::vector<float> v;

  Field() = default;
  Field(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.0f) {}
  float& At(int x, int y) { return v[size_t(y) * width + x]; }
  float At(int x, int y) const { return v[size_t(y) * width + x]; }
  // Clamped read, 0 outside.
  float Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return v[size_t(y) * width + x];
  }
};

inline double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double Smooth(double e0, double e1, double x) {
  double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}
inline int RoundInt(double v) { return int(std::floor(v + 0.5)); }

// Colour in 0..1 floating point for shading work.
struct Color {
  double r = 0, g = 0, b = 0;
};
inline Color MixColor(Color a, Color b, double t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)};
}
inline Color Hex(uint32_t rgb) {
  return {((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0};
}
inline Rgb ToRgb(Color c) {
  return {uint8_t(RoundInt(Clamp(c.r, 0, 1) * 63)), uint8_t(RoundInt(Clamp(c.g, 0, 1) * 63)),
          uint8_t(RoundInt(Clamp(c.b, 0, 1) * 63))};
}

// Fills entries first..first+count-1 with a gradient through the given
// colours (evenly spaced stops).
void Ramp(Palette& pal, int first, int count, const std::vector<Color>& stops);

// Ordered 4x4 dither threshold in 0..1 for pixel (x, y).
double Bayer(int x, int y);

// Maps a 0..1 level onto a ramp of `count` entries starting at `first`,
// dithered, so smooth shading keeps no visible bands.
uint8_t RampIndex(int first, int count, double level, int x, int y);

// Deterministic integer hash and noise. Periodic variants wrap with the
// given period so textures tile.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed);
double HashUnit(uint32_t x, uint32_t y, uint32_t seed);  // 0..1
double ValueNoise(double x, double y, uint32_t seed, int period);  // 0..1, period 0 = none
double GradientNoise(double x, double y, uint32_t seed, int period);  // about -1..1
double Fbm(double x, double y, uint32_t seed, int octaves, int period, double gain = 0.5);

// Small deterministic generator for scattering things.
struct Rng {
  uint32_t state;
  explicit Rng(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  double Unit() { return (Next() >> 8) * (1.0 / 16777216.0); }
  int Below(int n) { return int(Unit() * n); }
};

// Files.
using Bytes = std::vector<uint8_t>;
void WriteFile(const std::string& path, const Bytes& bytes);

// Box blur of a field, radius r, repeated `passes` times (clamped edges).
Field Blur(const Field& f, int r, int passes);

}  // namespace gen
