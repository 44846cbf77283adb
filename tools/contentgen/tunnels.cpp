// The tunnel scenes' files: two tiling textures, the captions and the logo
// drawn in their palettes, and the two tunnel maps.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

// Palette entries 192..255 of both texture palettes are kept for lettering,
// and the textures themselves stay below 192 (one byte per plain pixel in
// the PCX).
constexpr int kCapGold = 192, kCapGoldN = 32;
constexpr int kCapChrome = 224, kCapChromeN = 24;
constexpr int kCapEdge = 248, kCapShadow = 249;

void LetteringRamps(Palette& pal) {
  Ramp(pal, kCapGold, kCapGoldN, {Hex(0x301000), Hex(0xa05a10), Hex(0xf0c040), Hex(0xfff8d0)});
  Ramp(pal, kCapChrome, kCapChromeN, {Hex(0x001028), Hex(0x2070c0), Hex(0x90e0ff), Hex(0xffffff)});
  pal[kCapEdge] = ToRgb(Hex(0x000000));
  pal[kCapShadow] = ToRgb(Hex(0x040408));
}

// Wrapped distance on a 256 torus.
double WrapDelta(double d) {
  d = std::fmod(d + 384.0, 256.0) - 128.0;
  return d;
}

// ------------------------------------------------------------ vegs

constexpr int kLeaf = 1, kLeafN = 64;
constexpr int kMoss = 65, kMossN = 64;
constexpr int kTeal = 129, kTealN = 63;

}  // namespace

Palette VegsPalette() {
  Palette pal{};
  Ramp(pal, kLeaf, kLeafN, {Hex(0x010400), Hex(0x0c3008), Hex(0x2c7a18), Hex(0x88d040), Hex(0xf0ffc0)});
  Ramp(pal, kMoss, kMossN, {Hex(0x040400), Hex(0x303008), Hex(0x7a8018), Hex(0xd0d050), Hex(0xfffff0)});
  Ramp(pal, kTeal, kTealN, {Hex(0x000404), Hex(0x063028), Hex(0x18806a), Hex(0x60e0c0), Hex(0xe8fff8)});
  LetteringRamps(pal);
  return pal;
}

// Plant cells: a wrapped Voronoi pattern, every cell a lit dome with a vein
// texture, walls dark.
Picture MakeVegs() {
  Picture pic(256, 256);
  pic.palette = VegsPalette();
  const int grid = 8, cell = 256 / grid;
  struct Seed {
    double x, y;
    int ramp;
    double tone;
  };
  std::vector<Seed> seeds;
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      double h = HashUnit(uint32_t(i), uint32_t(j), 101);
      int ramp = h < 0.55 ? kLeaf : (h < 0.82 ? kMoss : kTeal);
      seeds.push_back({(i + 0.15 + 0.7 * HashUnit(uint32_t(i), uint32_t(j), 102)) * cell,
                       (j + 0.15 + 0.7 * HashUnit(uint32_t(i), uint32_t(j), 103)) * cell, ramp,
                       0.8 + 0.2 * HashUnit(uint32_t(i), uint32_t(j), 104)});
    }
  }
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      // A little wobble so the walls are organic.
      double wx = x + 4.0 * Fbm(x / 32.0, y / 32.0, 105, 3, 8);
      double wy = y + 4.0 * Fbm(x / 32.0, y / 32.0, 106, 3, 8);
      double d1 = 1e9, d2 = 1e9;
      int best = 0;
      for (size_t k = 0; k < seeds.size(); ++k) {
        double dx = WrapDelta(wx - seeds[k].x), dy = WrapDelta(wy - seeds[k].y);
        double d = std::sqrt(dx * dx + dy * dy);
        if (d < d1) {
          d2 = d1;
          d1 = d;
          best = int(k);
        } else if (d < d2) {
          d2 = d;
        }
      }
      double wall = d2 - d1;  // 0 on the wall
      double dome = Smooth(0.0, 14.0, wall);
      // Light from the upper left: the dome's slope towards the seed.
      double dx = WrapDelta(wx - seeds[best].x), dy = WrapDelta(wy - seeds[best].y);
      double slope = -(dx + dy) / (std::hypot(dx, dy) + 6.0);
      double veins = std::abs(Fbm(x / 16.0, y / 16.0, 107, 4, 16)) < 0.05 ? -0.12 : 0.0;
      double level = (0.18 + 0.55 * dome + 0.22 * slope * dome + veins) * seeds[best].tone;
      if (wall < 1.6) level = 0.05;
      const Seed& s = seeds[best];
      int count = s.ramp == kTeal ? kTealN : 64;
      pic.At(x, y) = RampIndex(s.ramp, count, level, x, y);
    }
  }
  return pic;
}

Picture MakeCaptions() {
  Picture pic(320, 104);
  pic.palette = VegsPalette();
  const char* lines[5] = {"KOLB presents", "TAMRISKO", "code by RQX", "music by KOLB", "pixels by KOLB"};
  LetterStyle style{kCapGold, kCapGoldN, kCapEdge, 1, kCapShadow, 1, 1, 0.5, 1.0, 0.4, 0.0};
  for (int i = 0; i < 5; ++i) {
    Field text = FitField(RenderText(lines[i], Face::kSansBold, 15, 1, 2), 150, 16);
    DrawLetters(pic, text, 4, 21 * i + (18 - text.height) / 2, style, 0, 21 * i, 159, 21 * i + 17);
  }
  return pic;
}

// ------------------------------------------------------------ bleh

namespace {
constexpr int kSteel = 1, kSteelN = 96;
constexpr int kLamp = 97, kLampN = 32;
constexpr int kCopper = 129, kCopperN = 48;
}  // namespace

Palette BlehPalette() {
  Palette pal{};
  Ramp(pal, kSteel, kSteelN, {Hex(0x04060c), Hex(0x1a2438), Hex(0x46587a), Hex(0x98a8c8), Hex(0xf0f4ff)});
  Ramp(pal, kLamp, kLampN, {Hex(0x200010), Hex(0xc01860), Hex(0xff80c0), Hex(0xffffff)});
  Ramp(pal, kCopper, kCopperN, {Hex(0x0c0402), Hex(0x502010), Hex(0xb06030), Hex(0xffc890)});
  LetteringRamps(pal);
  return pal;
}

// Riveted plates with dark seams. The seams are colour 0, which the second
// tunnel flashes white on the beat.
Picture MakeBleh() {
  Picture pic(256, 256);
  pic.palette = BlehPalette();
  const int pw = 64, ph = 32;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      int row = y / ph;
      int sx = (x + (row & 1) * (pw / 2)) & 255;  // staggered like bricks
      int col = sx / pw;
      int lx = sx % pw, ly = y % ph;
      uint32_t id = uint32_t(row * 16 + col);
      bool copper = HashUnit(id, 1, 201) < 0.25;
      if (lx < 2 || ly < 2) {
        pic.At(x, y) = 0;
        continue;
      }
      // Bevelled edge: bright on the top and left, dark on the bottom and
      // right.
      int ex = std::min(lx - 2, pw - 1 - lx), ey = std::min(ly - 2, ph - 1 - ly);
      double level = 0.5 + 0.12 * HashUnit(id, 2, 202);
      // Brushed surface.
      level += 0.08 * Fbm(x / 64.0, y / 2.0, 203, 3, 4);
      if (ex < 3 || ey < 3) {
        bool lit = (ey < 3 && ly - 2 < 3) || (ex < 3 && lx - 2 < 3);
        level += lit ? 0.3 : -0.3;
      }
      int ramp = copper ? kCopper : kSteel, n = copper ? kCopperN : kSteelN;
      // Rivets near the corners.
      for (int c = 0; c < 4; ++c) {
        double rx = (c & 1) ? pw - 7.5 : 6.5, ry = (c & 2) ? ph - 7.5 : 6.5;
        double d = std::hypot(lx - rx, ly - ry);
        if (d < 2.6) level = 0.35 + 0.6 * Clamp((rx - lx + ry - ly) / 5.0 + 0.5, 0, 1);
      }
      // A lamp strip on some steel plates.
      if (!copper && HashUnit(id, 3, 204) < 0.3 && ly > 13 && ly < 19 && lx > 12 && lx < pw - 12) {
        double glow = 1.0 - std::abs(ly - 16.0) / 3.0;
        pic.At(x, y) = RampIndex(kLamp, kLampN, 0.3 + 0.7 * glow, x, y);
        continue;
      }
      pic.At(x, y) = RampIndex(ramp, n, level, x, y);
    }
  }
  return pic;
}

Picture MakeTunnelLogo() {
  Picture pic(320, 32);
  pic.palette = BlehPalette();
  Field name = FitField(RenderText("TAMRISKO", Face::kSansBold, 30, 1, 2), 154, 28);
  LetterStyle chrome{kCapChrome, kCapChromeN, kCapEdge, 1, kCapShadow, 2, 2, 0.5, 1.0, 0.9, 0.5};
  DrawLetters(pic, name, 2, (30 - name.height) / 2, chrome, 0, 0, 159, 29);
  return pic;
}

// ------------------------------------------------------------ maps

// Three planes of 65535 bytes: angle around the axis (256 once round),
// depth (a constant over the distance from the axis) and a shading plane
// by distance. The constant is small enough that the depth steps by more
// than one texel a pixel only close to the centre, where the texture would
// otherwise be undersampled into moire.
Bytes MakeTunnelMap(int which) {
  const size_t plane = 65535;
  Bytes out(plane * 3, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double cx = which == 1 ? 160.0 : 172.0, cy = which == 1 ? 100.0 : 94.0;
      double dx = x - cx, dy = (y - cy) * 1.2;  // round on a 4:3 screen
      double dist = std::max(0.5, std::hypot(dx, dy));
      double angle = std::atan2(dy, dx);
      double depth, turn = angle / (2 * kPi);
      if (which == 1) {
        depth = 3072.0 / dist;
      } else {
        // A four-lobed tube that twists as it goes.
        double lobe = 1.0 + 0.16 * std::cos(4.0 * angle);
        depth = 2304.0 / (dist * lobe);
        turn += depth / 256.0;
      }
      size_t o = size_t(y) * 320 + x;
      out[o] = uint8_t(int(std::floor(turn * 256.0)) & 255);
      out[plane + o] = uint8_t(int(std::floor(depth)) & 255);
      out[2 * plane + o] = uint8_t(Clamp(dist / 190.0 * 255.0, 0, 255));
    }
  }
  return out;
}

}  // namespace gen
