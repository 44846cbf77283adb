// The title scene's first picture: a still life of bottles on a table,
// lit from a window.
#include "generators.h"

namespace gen {

namespace {

constexpr int kWall = 1, kWallN = 40;
constexpr int kWood = 41, kWoodN = 40;
constexpr int kGreen = 81, kGreenN = 32;
constexpr int kAmber = 113, kAmberN = 32;
constexpr int kBlue = 145, kBlueN = 32;
constexpr int kLabel = 177, kLabelN = 24;
constexpr int kInk = 201, kInkN = 8;
constexpr int kCork = 209, kCorkN = 16;

struct Bottle {
  double cx, base;  // centre column, row of the bottom
  double height;
  int ramp;
  int kind;  // 0 wine, 1 beer, 2 round flask
};

// Radius of a bottle's profile at height h above its base (0..1 of its
// height), in pixels.
double ProfileRadius(const Bottle& b, double h) {
  switch (b.kind) {
    case 0: {  // tall wine bottle: body, rounded shoulder, long neck, lip
      if (h < 0.55) return 22;
      if (h < 0.70) return 7 + 15 * std::cos((h - 0.55) / 0.15 * kPi / 2);
      if (h < 0.97) return 7;
      return 8.5;
    }
    case 1: {  // beer bottle: stout body, steep shoulder
      if (h < 0.50) return 19;
      if (h < 0.72) return 6.5 + 12.5 * (0.5 + 0.5 * std::cos((h - 0.5) / 0.22 * kPi));
      if (h < 0.96) return 6.5;
      return 8;
    }
    default: {  // round flask: a ball with a short neck
      double c = 0.36, r = 0.36;
      if (h < c + r * 0.92) {
        double d = (h - c) / r;
        return 38 * std::sqrt(std::max(0.0, 1 - d * d));
      }
      if (h < 0.97) return 8;
      return 9.5;
    }
  }
}

}  // namespace

Picture MakeBottles() {
  Picture pic(320, 200);
  Palette& pal = pic.palette;
  Ramp(pal, kWall, kWallN, {Hex(0x06080e), Hex(0x1c2434), Hex(0x3c4a60), Hex(0x6a7a90)});
  Ramp(pal, kWood, kWoodN, {Hex(0x100604), Hex(0x3c1c0c), Hex(0x7a4020), Hex(0xc07840), Hex(0xf0c080)});
  Ramp(pal, kGreen, kGreenN, {Hex(0x000800), Hex(0x0c3010), Hex(0x228030), Hex(0x70d070), Hex(0xf0fff0)});
  Ramp(pal, kAmber, kAmberN, {Hex(0x080200), Hex(0x401806), Hex(0xa05010), Hex(0xf0a040), Hex(0xfff0d0)});
  Ramp(pal, kBlue, kBlueN, {Hex(0x000210), Hex(0x0c1850), Hex(0x2850b0), Hex(0x80b0f0), Hex(0xf0f8ff)});
  Ramp(pal, kLabel, kLabelN, {Hex(0x403020), Hex(0xc0a878), Hex(0xfff4d8)});
  Ramp(pal, kInk, kInkN, {Hex(0x300404), Hex(0xb02010)});
  Ramp(pal, kCork, kCorkN, {Hex(0x201008), Hex(0x8a6038), Hex(0xd8b080)});

  const int table_top = 142;
  // Wall: soft light from a window up left, a vignette, plaster noise.
  for (int y = 0; y < table_top; ++y) {
    for (int x = 0; x < 320; ++x) {
      double d = std::hypot((x - 90) / 260.0, (y - 30) / 180.0);
      double n = Fbm(x / 40.0, y / 40.0, 5, 4, 0) * 0.06;
      double level = 0.75 - d * 0.7 + n;
      // Window light falling as a slanted bright patch.
      double wx = x - 40 - (y * 0.35), wy = y - 20;
      if (wx > 0 && wx < 70 && wy > 0 && wy < 80) level += 0.12 * Smooth(0, 8, wx) * Smooth(0, 8, 70 - wx);
      pic.At(x, y) = RampIndex(kWall, kWallN, level, x, y);
    }
  }
  // Table: planks in perspective with grain.
  for (int y = table_top; y < 200; ++y) {
    double depth = (y - table_top + 6.0);
    for (int x = 0; x < 320; ++x) {
      double u = (x - 160) / depth * 30.0;
      double v = 900.0 / depth;
      double plank = std::fmod(u + 1000.0, 46.0);
      double grain = std::sin(v * 0.6 + Fbm(u / 30.0, v / 6.0, 9, 4, 0) * 6.0) * 0.08;
      double seam = plank < 1.2 ? -0.35 : 0.0;
      double level = 0.30 + 0.35 * (y - table_top) / 58.0 + grain + seam + Fbm(u / 12, v, 13, 2, 0) * 0.05;
      pic.At(x, y) = RampIndex(kWood, kWoodN, level, x, y);
    }
  }
  const Bottle bottles[3] = {{98, 170, 150, kGreen, 0}, {170, 176, 112, kAmber, 1}, {246, 168, 96, kBlue, 2}};
  // Shadows on the wall and the table, cast to the right.
  for (const Bottle& b : bottles) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        double sx = x - 16, sy = y;
        double h = (b.base - sy) / b.height;
        if (sy > b.base) continue;
        if (h < 0 || h > 1) continue;
        if (std::abs(sx - b.cx) < ProfileRadius(b, h) && y < table_top + 30) {
          uint8_t& p = pic.At(x, y);
          int ramp = p < kWood ? kWall : kWood, n = p < kWood ? kWallN : kWoodN;
          int idx = p - ramp;
          if (p >= kWall && p < kWood + kWoodN) p = uint8_t(ramp + std::max(0, idx - n / 4));
        }
      }
    }
  }
  // Bottles, lit from the upper left; with a faint mirror image in the
  // varnished table.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Bottle& b : bottles) {
      for (int y = 0; y < 200; ++y) {
        double yy = pass == 0 ? y : 2 * b.base - y;
        double h = (b.base - yy) / b.height;
        if (h < 0 || h > 1) continue;
        if (pass == 1 && (y <= b.base || y < table_top)) continue;
        double r = ProfileRadius(b, h);
        for (int x = int(b.cx - r - 1); x <= int(b.cx + r + 1); ++x) {
          if (x < 0 || x >= 320) continue;
          double nx = (x - b.cx) / r;
          if (std::abs(nx) >= 1.0) continue;
          double nz = std::sqrt(1 - nx * nx);
          // Glass: darker through the middle, denser at the rim, with a
          // sharp highlight and a soft second one.
          double level = 0.42 + 0.18 * nz - 0.35 * std::pow(std::abs(nx), 6);
          level += 0.9 * std::exp(-std::pow((nx + 0.48) / 0.07, 2)) * (0.6 + 0.4 * nz);
          level += 0.25 * std::exp(-std::pow((nx - 0.62) / 0.12, 2));
          // Liquid line: darker below it in the wine and the beer.
          double liquid = b.kind == 0 ? 0.5 : (b.kind == 1 ? 0.62 : 0.45);
          if (h < liquid) level -= 0.12;
          int ramp = b.ramp;
          int n = 32;
          // Label on the beer bottle, a cork in the wine.
          if (b.kind == 1 && h > 0.14 && h < 0.40) {
            ramp = kLabel;
            n = kLabelN;
            level = 0.25 + 0.7 * nz * (0.7 - 0.3 * nx);
            double lu = nx * 40, lv = (h - 0.27) * b.height;
            if (std::abs(lv) < 4 && std::abs(lu) < 14 && int(lu + 20) % 6 < 4) {
              ramp = kInk;
              n = kInkN;
              level = nz * 0.9;
            }
          }
          if (b.kind == 0 && h > 0.985) {
            ramp = kCork;
            n = kCorkN;
            level = 0.3 + 0.6 * nz;
          }
          if (pass == 1) {
            level *= 0.45;
            if ((x + y) % 2 == 0 && y > b.base + 20) continue;
          }
          pic.At(x, y) = RampIndex(ramp, n, level, x, y);
        }
      }
    }
  }
  return pic;
}

}  // namespace gen
