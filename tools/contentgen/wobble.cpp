// The picture warp's pictures: a moonlit pond whose water (the lower right)
// ripples, and the lettering laid over it in the same palette.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

constexpr int kNight = 1, kNightN = 40;
constexpr int kMoon = 41, kMoonN = 24;
constexpr int kWater = 65, kWaterN = 40;
constexpr int kTrees = 105, kTreesN = 16;
constexpr int kRock = 121, kRockN = 32;
constexpr int kReed = 153, kReedN = 16;
constexpr int kGlint = 169, kGlintN = 16;
constexpr int kLetter = 193, kLetterN = 40;  // reserved for the overlay
constexpr int kLetterEdge = 233, kLetterShadow = 234;
constexpr int kBlink = 235, kBlinkN = 16;

constexpr double kMoonX = 218, kMoonY = 50, kMoonR = 16;
// The sky's gradient and the stars span the rows above kHorizon; the water
// begins at kShore, the rippling rectangle's top row, so the forest line
// above it stays still.
constexpr int kHorizon = 78;
constexpr int kShore = 70;
constexpr double kWaterGrain = 0.09;  // the water's fine grain, in brightness

double NightLevel(double x, double y) {
  double t = y / kHorizon;
  double halo = 0.5 * std::exp(-std::hypot(x - kMoonX, y - kMoonY) / 40.0);
  return 0.12 + 0.35 * t + halo;
}

// Luminance 0..1 of a palette entry, as a watcher weighs it.
double Luma(const Rgb& c) { return (0.30 * c.r + 0.59 * c.g + 0.11 * c.b) / 63.0; }

// The entry of a ramp whose brightness is nearest the given one.
uint8_t NearestInRamp(const Palette& pal, int first, int count, double luma) {
  int best = first;
  for (int e = first; e < first + count; ++e) {
    if (std::abs(Luma(pal[e]) - luma) < std::abs(Luma(pal[best]) - luma)) best = e;
  }
  return uint8_t(best);
}

// The picture warp moves each pixel of the water by at most one row and one
// column from one tick to the next; a watcher sees it where the pixel then
// shows a neighbour that differs from it in brightness. Going over the water
// row by row, a water or glitter pixel too close in brightness to a
// neighbour already passed (left, above left, above, above right) becomes
// the entry of its own ramp nearest its brightness that stands apart from
// all of them; the ones after it are then held apart from it in turn.
void HoldWaterApart(Picture& pic, int first_row) {
  constexpr double kApart = 0.075;  // a step of 1/16 in brightness, and some
  const std::array<std::array<int, 2>, 2> ramps{{{kWater, kWaterN}, {kGlint, kGlintN}}};
  for (int y = first_row; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      int c = pic.At(x, y);
      const std::array<int, 2>* ramp = nullptr;
      for (const auto& r : ramps) {
        if (c >= r[0] && c < r[0] + r[1]) ramp = &r;
      }
      if (!ramp) continue;
      std::vector<double> near;
      if (x > 0) near.push_back(Luma(pic.palette[pic.At(x - 1, y)]));
      for (int dx = -1; dx <= 1 && y > first_row; ++dx) {
        if (x + dx >= 0 && x + dx < pic.width) near.push_back(Luma(pic.palette[pic.At(x + dx, y - 1)]));
      }
      auto apart = [&](int e) {
        for (double l : near) {
          if (std::abs(Luma(pic.palette[e]) - l) < kApart) return false;
        }
        return true;
      };
      if (apart(c)) continue;
      const double want = Luma(pic.palette[c]);
      int best = -1;
      for (int e = (*ramp)[0]; e < (*ramp)[0] + (*ramp)[1]; ++e) {
        if (!apart(e)) continue;
        if (best < 0 || std::abs(Luma(pic.palette[e]) - want) < std::abs(Luma(pic.palette[best]) - want)) best = e;
      }
      if (best >= 0) pic.At(x, y) = uint8_t(best);
    }
  }
}

}  // namespace

Palette MoonPalette() {
  Palette pal{};
  Ramp(pal, kNight, kNightN, {Hex(0x02030c), Hex(0x0a1430), Hex(0x1c3060), Hex(0x5070a0), Hex(0xb0c8e0)});
  Ramp(pal, kMoon, kMoonN, {Hex(0x807860), Hex(0xd8d0b0), Hex(0xfffff0)});
  Ramp(pal, kWater, kWaterN, {Hex(0x000208), Hex(0x061028), Hex(0x123058), Hex(0x3a6890), Hex(0xa0c8e0)});
  Ramp(pal, kTrees, kTreesN, {Hex(0x000000), Hex(0x040a10), Hex(0x0c1a24)});
  Ramp(pal, kRock, kRockN, {Hex(0x020204), Hex(0x1a1e2a), Hex(0x444c60), Hex(0x8890a8)});
  Ramp(pal, kReed, kReedN, {Hex(0x000400), Hex(0x0e2412), Hex(0x30503a)});
  Ramp(pal, kGlint, kGlintN, {Hex(0x6080a0), Hex(0xe0f0ff), Hex(0xffffff)});
  Ramp(pal, kLetter, kLetterN, {Hex(0x200800), Hex(0x803010), Hex(0xe09020), Hex(0xfff080), Hex(0xffffff)});
  pal[kLetterEdge] = ToRgb(Hex(0x000000));
  pal[kLetterShadow] = ToRgb(Hex(0x02030c));
  Ramp(pal, kBlink, kBlinkN, {Hex(0x104020), Hex(0x40e080), Hex(0xe0ffe0)});
  return pal;
}

Picture MakeMoonPond() {
  Picture pic(320, 200);
  pic.palette = MoonPalette();
  // Sky, moon and stars.
  Rng rng(740);
  for (int y = 0; y < kShore; ++y) {
    for (int x = 0; x < 320; ++x) {
      double d = std::hypot(x - kMoonX, y - kMoonY);
      if (d < kMoonR) {
        double nx = (x - kMoonX) / kMoonR, ny = (y - kMoonY) / kMoonR;
        double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        double maria = Fbm(x / 9.0, y / 9.0, 71, 4, 0);
        double level = 0.35 + 0.6 * (nz * 0.8 - nx * 0.3) - std::max(0.0, maria) * 0.5;
        pic.At(x, y) = RampIndex(kMoon, kMoonN, level, x, y);
      } else {
        double cloud = std::max(0.0, Fbm(x / 60.0, y / 12.0, 72, 5, 0) - 0.05) * 0.5;
        pic.At(x, y) = RampIndex(kNight, kNightN, NightLevel(x, y) + cloud, x, y);
      }
    }
  }
  for (int i = 0; i < 150; ++i) {
    int x = rng.Below(320), y = rng.Below(kHorizon - 20);
    if (std::hypot(x - kMoonX, y - kMoonY) < kMoonR + 14) continue;
    pic.At(x, y) = uint8_t(kGlint + rng.Below(kGlintN));
  }
  // The forest on the far shore.
  std::vector<double> tree_top(320);
  for (int x = 0; x < 320; ++x) {
    double spikes = std::abs(std::sin(x * 0.55 + Fbm(x / 7.0, 0.3, 73, 2, 0) * 3.0));
    tree_top[x] = kShore - 3 - 9 * spikes * (0.6 + 0.4 * Fbm(x / 30.0, 2.0, 74, 3, 0)) -
                  8 * std::exp(-std::pow((x - 40) / 45.0, 2));
    for (int y = int(tree_top[x]); y < kShore; ++y) {
      if (y >= 0) pic.At(x, y) = RampIndex(kTrees, kTreesN, 0.3 * (kShore - y) / 20.0, x, y);
    }
  }
  // Water: the sky mirrored, broken into wave lines: a crest row of bright
  // and lighter dashes over a dark trough row, and the moon's path a band of
  // glitter. The picture warp ripples this part and moves each pixel by at
  // most a row and a column a tick, so every pixel stands apart in
  // brightness from its neighbours: troughs against crests, and within a row
  // a fine grain of two tones a step apart, crossing the dashes.
  for (int y = kShore; y < 200; ++y) {
    double dist = y - kShore + 1;
    for (int x = 0; x < 320; ++x) {
      double wave = Fbm(x / 30.0, 600.0 / dist, 75, 3, 0);
      double sy = kShore - (y - kShore) * 1.1 - wave * dist * 0.15;
      double level;
      if (sy > tree_top[x] && sy < kShore) {
        level = 0.08;  // the forest's reflection
      } else {
        level = NightLevel(x, Clamp(sy, 0, kShore)) * 0.75 + wave * 0.08;
      }
      double bend = 5.0 * Fbm(x / 40.0, y / 80.0, 79, 2, 0);
      double phase = dist / 2 + bend;
      bool crest = phase - std::floor(phase) < 0.5;
      double dash = std::sin(2 * kPi * x / (3.0 + dist * 0.01) + 9.0 * Fbm(x / 20.0, y / 2.0, 80, 2, 0));
      double path = std::exp(-std::pow((x - kMoonX) / (10 + dist * 0.3), 2));
      double grain = ((x + y) & 1) * kWaterGrain;
      double tone = (level - 0.3) * 0.12;  // the mirrored sky, in brightness
      double luma = crest ? 0.19 + tone + grain + (dash > 0 ? 0.15 : 0.0) + path * 0.34
                          : 0.012 + std::max(0.0, tone) * 0.5 + grain + path * 0.16;
      double sparkle = path * (0.55 + 0.45 * std::sin(x * 0.9 + wave * 9.0 + y * 0.7)) * (crest ? 1.0 : 0.6);
      if (sparkle > 0.62) {
        pic.At(x, y) = RampIndex(kGlint, kGlintN, (sparkle - 0.62) / 0.38, x, y);
      } else {
        pic.At(x, y) = NearestInRamp(pic.palette, kWater, kWaterN, luma);
      }
    }
  }
  // A bank of boulders in the lower left, lit by the moon on the right,
  // with reeds against the water.
  std::vector<std::array<double, 3>> stones;
  for (int i = 0; i < 40; ++i) stones.push_back({rng.Unit() * 150, 96 + rng.Unit() * 110, 10 + rng.Unit() * 16});
  for (int y = 96; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double edge = 128 - (y - 90) * 0.45 + 14 * Fbm(y / 18.0, 5.0, 76, 4, 0);
      double crest = 98 + 10 * Fbm(x / 25.0, 9.0, 78, 3, 0) + x * 0.06;
      if (x > edge || y < crest) continue;
      // Nearest stone by distance over its size, and the runner-up.
      double d1 = 1e9, d2 = 1e9;
      int best = 0;
      for (size_t k = 0; k < stones.size(); ++k) {
        double d = std::hypot(x - stones[k][0], (y - stones[k][1]) * 1.3) / stones[k][2];
        if (d < d1) {
          d2 = d1;
          d1 = d;
          best = int(k);
        } else if (d < d2) {
          d2 = d;
        }
      }
      const auto& st = stones[best];
      double nx = Clamp((x - st[0]) / st[2], -1, 1), ny = Clamp((y - st[1]) * 1.3 / st[2], -1, 1);
      double crevice = Smooth(0.0, 0.25, d2 - d1);
      double facing = 0.5 + 0.4 * nx - 0.35 * ny;
      double grain = Fbm(x / 5.0, y / 5.0, 77, 3, 0) * 0.08;
      double lit = (0.08 + 0.55 * facing * Smooth(1.4, 0.2, d1)) * crevice + grain + 0.05;
      if (edge - x < 2.0) lit += 0.15;  // the wet rim catches the light
      pic.At(x, y) = RampIndex(kRock, kRockN, lit, x, y);
    }
  }
  for (int i = 0; i < 70; ++i) {
    int base_x = 20 + rng.Below(150), base_y = 150 + rng.Below(50);
    int len = 20 + rng.Below(40);
    double lean = (rng.Unit() - 0.5) * 0.6;
    for (int k = 0; k < len; ++k) {
      int x = int(base_x + lean * k + 0.002 * k * k), y = base_y - k;
      if (x >= 0 && x < 320 && y >= 0 && y < 200) pic.At(x, y) = RampIndex(kReed, kReedN, 0.2 + 0.7 * k / len, x, y);
    }
  }
  HoldWaterApart(pic, kShore);
  return pic;
}

Picture MakeMoonOverlay() {
  Picture pic(320, 200);
  pic.palette = MoonPalette();
  // The name stays for the whole scene (rows 0..69 are never rippled).
  // It keeps 6 pixels clear of the screen's edges and of the overlay's left
  // edge, shadow included.
  Field name = FitField(RenderText("MORVA", Face::kSerifBold, 72, 3, 0), 182, 40);
  LetterStyle gold{kLetter, kLetterN, kLetterEdge, 1, kLetterShadow, 3, 3, 0.6, 1.0, 0.3, 0.0};
  DrawLetters(pic, name, 218 - name.width / 2, 8, gold, 126, 6, 313, 66);
  // The lower lines blink over the water.
  LetterStyle blink{kBlink, kBlinkN, kLetterEdge, 1, -1, 0, 0, 0.4, 1.0, 0.45, 0.0};
  Field l1 = RenderText("on asiaa!", Face::kSansBold, 26, 1);
  Field l2 = RenderText("- KOLB -", Face::kSansBold, 16, 2);
  DrawLetters(pic, l1, 236 - l1.width / 2, 108, blink, 156, 100, 314, 175);
  DrawLetters(pic, l2, 236 - l2.width / 2, 146, blink, 156, 100, 314, 175);
  return pic;
}

}  // namespace gen
