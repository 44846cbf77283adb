// The torus scene's files: the object, its environment map (a lit sphere)
// and the background, both in one palette.
#include "generators.h"

namespace gen {

namespace {

constexpr int kMetal = 1, kMetalN = 127;
constexpr int kNebula = 128, kNebulaN = 96;
constexpr int kStar = 224, kStarN = 32;

// Tube segments: around the ring and around the tube.
constexpr int kRingSteps = 48, kTubeSteps = 26;
constexpr double kRingRadius = 66.0, kTubeRadius = 32.0;

}  // namespace

Palette TorusPalette() {
  Palette pal{};
  // Polished gold: black rim, warm body, white-hot centre.
  Ramp(pal, kMetal, kMetalN, {Hex(0x000000), Hex(0x1a0800), Hex(0x502008), Hex(0x9a5010), Hex(0xd89028),
                              Hex(0xf8d060), Hex(0xfff4c0), Hex(0xffffff)});
  Ramp(pal, kNebula, kNebulaN, {Hex(0x000004), Hex(0x060418), Hex(0x141040), Hex(0x2c1c68), Hex(0x6a2a80),
                                Hex(0xb04a88), Hex(0xf09070)});
  Ramp(pal, kStar, kStarN, {Hex(0x303050), Hex(0xc0c8ff), Hex(0xffffff)});
  return pal;
}

// Columns and rows 0..200 hold a sphere of radius 100 seen from the
// front: what a normal pointing that way shows.
Picture MakeEnvMap() {
  Picture pic(320, 200);
  pic.palette = TorusPalette();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double nx = (x - 100) / 100.0, ny = (y - 100) / 100.0;
      double d2 = nx * nx + ny * ny;
      double level;
      if (d2 >= 1.0) {
        level = 0.0;
      } else {
        double nz = std::sqrt(1.0 - d2);
        double diffuse = nz;
        double shine = std::pow(nz, 24.0);
        // A soft second light from one side keeps the rim from going flat.
        double side = std::pow(std::max(0.0, 0.6 * nx - 0.5 * ny + 0.2 * nz), 6.0);
        level = 0.04 + 0.55 * std::pow(diffuse, 1.4) + 0.45 * shine + 0.25 * side;
        level *= Smooth(1.0, 0.9, std::sqrt(d2)) * 0.85 + 0.15;
      }
      pic.At(x, y) = RampIndex(kMetal, kMetalN, level, x, y);
    }
  }
  return pic;
}

// A nebula and stars, kept dark in the middle so the torus stands out.
Picture MakeSpace() {
  Picture pic(320, 200);
  pic.palette = TorusPalette();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double wx = x + 30 * Fbm(x / 90.0, y / 90.0, 301, 3, 0);
      double wy = y + 30 * Fbm(x / 90.0, y / 90.0, 302, 3, 0);
      double cloud = Fbm(wx / 70.0, wy / 70.0, 303, 6, 0);
      double band = std::exp(-std::pow((wy - 0.45 * wx - 40) / 60.0, 2));
      double level = 0.08 + std::max(0.0, cloud + 0.2) * 0.8 * band + 0.1 * band;
      pic.At(x, y) = RampIndex(kNebula, kNebulaN, level, x, y);
    }
  }
  Rng rng(1887);
  for (int i = 0; i < 320; ++i) {
    int x = rng.Below(320), y = rng.Below(200);
    double b = rng.Unit();
    pic.At(x, y) = uint8_t(kStar + int(b * b * (kStarN - 1)));
    if (b > 0.95 && x > 0 && x < 319 && y > 0 && y < 199) {
      pic.At(x - 1, y) = pic.At(x + 1, y) = pic.At(x, y - 1) = pic.At(x, y + 1) = uint8_t(kStar + 8);
    }
  }
  return pic;
}

// A torus around the Z axis. Faces are wound so that (B - A) x (C - A)
// points out of the surface: seen from outside they run clockwise on the
// screen, which is what the renderer draws.
Bytes MakeTorusObject() {
  const int nv = kRingSteps * kTubeSteps, nf = nv * 2;
  Bytes out;
  auto word = [&](int v) {
    out.push_back(uint8_t(v & 255));
    out.push_back(uint8_t((v >> 8) & 255));
  };
  word(0);
  word(nv);
  word(nf);
  for (int i = 0; i < kRingSteps; ++i) {
    double a = 2 * kPi * i / kRingSteps;
    for (int j = 0; j < kTubeSteps; ++j) {
      double b = 2 * kPi * j / kTubeSteps;
      double r = kRingRadius + kTubeRadius * std::cos(b);
      word(RoundInt(r * std::cos(a)));
      word(RoundInt(r * std::sin(a)));
      word(RoundInt(kTubeRadius * std::sin(b)));
    }
  }
  word(0xABCD);
  auto index = [](int i, int j) { return (i % kRingSteps) * kTubeSteps + (j % kTubeSteps) + 1; };
  for (int i = 0; i < kRingSteps; ++i) {
    for (int j = 0; j < kTubeSteps; ++j) {
      int a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      // With the ring angle growing anticlockwise about Z and the tube angle
      // growing outwards-then-up, (b - a) x (d - a) points outwards.
      word(a);
      word(b);
      word(c);
      word(a);
      word(c);
      word(d);
    }
  }
  return out;
}

}  // namespace gen
