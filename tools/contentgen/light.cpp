// The light scene's files: a palette of four hue ramps, the light table
// that picks a ramp entry for a colour and a light level, the colour
// texture whose values are those colours, two height maps and the logo.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

// Colour k of the light table: hue k div 64 (one ramp each), tone k mod 64
// (how much of the light it takes).
constexpr int kHueRamp = 1, kHueRampN = 56;
constexpr int kLogo = 225, kLogoN = 24;
constexpr int kLogoEdge = 249, kLogoShadow = 250;

}  // namespace

Palette LightPalette() {
  Palette pal{};
  const std::vector<Color> hues[4] = {
      {Hex(0x000008), Hex(0x041850), Hex(0x1060b0), Hex(0x40c0f0), Hex(0xe0ffff)},  // water
      {Hex(0x000400), Hex(0x0c3010), Hex(0x3c8c28), Hex(0xb0e060), Hex(0xffffe0)},  // moss
      {Hex(0x080000), Hex(0x501000), Hex(0xc04808), Hex(0xffb030), Hex(0xfffff0)},  // embers
      {Hex(0x040008), Hex(0x300848), Hex(0x9030a0), Hex(0xf080d0), Hex(0xfff0ff)},  // heather
  };
  for (int h = 0; h < 4; ++h) Ramp(pal, kHueRamp + h * kHueRampN, kHueRampN, hues[h]);
  Ramp(pal, kLogo, kLogoN, {Hex(0x102040), Hex(0x5080c0), Hex(0xd0e8ff), Hex(0xffffff)});
  pal[kLogoEdge] = ToRgb(Hex(0x000000));
  pal[kLogoShadow] = ToRgb(Hex(0x000004));
  // The unused top entries stay white for anyone who needs one.
  for (int i = kLogoShadow + 1; i < 256; ++i) pal[i] = {63, 63, 63};
  return pal;
}

Bytes MakeLightPalette() {
  Palette pal = LightPalette();
  Bytes out;
  for (const Rgb& c : pal) {
    out.push_back(c.r);
    out.push_back(c.g);
    out.push_back(c.b);
  }
  return out;
}

// Byte k * 256 + s: the palette entry of colour k at light level s, dark at
// 0 and bright at 254. The last byte of a full table (255, 255) is never
// used and not written.
Bytes MakeLightTable() {
  Bytes out(65535);
  for (int k = 0; k < 256; ++k) {
    int hue = k / 64, tone = k % 64;
    double take = tone == 0 ? 0.12 : 0.55 + 0.45 * tone / 63.0;
    for (int s = 0; s < 256; ++s) {
      size_t at = size_t(k) * 256 + s;
      if (at >= out.size()) break;
      double level = Clamp(std::pow(s / 254.0, 1.15) * take * 1.12, 0.0, 1.0);
      out[at] = uint8_t(kHueRamp + hue * kHueRampN + RoundInt(level * (kHueRampN - 1)));
    }
  }
  return out;
}

// Stained glass: wrapped Voronoi cells, each of one hue, its tone rising
// from the leading (dark) to the centre; the lead between the panes takes
// almost no light. Tiles in both directions.
Picture MakeLightColours() {
  Picture pic(256, 256);
  pic.palette = LightPalette();
  const int grid = 5;
  struct Pane {
    double x, y;
    int hue;
  };
  std::vector<Pane> panes;
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      double px = (i + 0.2 + 0.6 * HashUnit(uint32_t(i), uint32_t(j), 401)) * 256.0 / grid;
      double py = (j + 0.2 + 0.6 * HashUnit(uint32_t(i), uint32_t(j), 402)) * 256.0 / grid;
      panes.push_back({px, py, int(HashUnit(uint32_t(i), uint32_t(j), 403) * 4)});
    }
  }
  auto wrap = [](double d) { return std::fmod(d + 384.0, 256.0) - 128.0; };
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      double wx = x + 6 * Fbm(x / 64.0, y / 64.0, 404, 3, 4), wy = y + 6 * Fbm(x / 64.0, y / 64.0, 405, 3, 4);
      double d1 = 1e9, d2 = 1e9;
      int best = 0;
      for (size_t k = 0; k < panes.size(); ++k) {
        double d = std::hypot(wrap(wx - panes[k].x), wrap(wy - panes[k].y));
        if (d < d1) {
          d2 = d1;
          d1 = d;
          best = int(k);
        } else if (d < d2) {
          d2 = d;
        }
      }
      double edge = d2 - d1;
      double tone = edge < 2.5 ? 0.0 : 0.35 + 0.65 * Smooth(2.5, 40.0, edge);
      pic.At(x, y) = uint8_t(panes[best].hue * 64 + RoundInt(tone * 63));
    }
  }
  // The file's own palette is not used by the scene; it shows each colour
  // as it looks in a bright light, so the picture can be looked at.
  Bytes table = MakeLightTable();
  Palette light = LightPalette();
  for (int k = 0; k < 256; ++k) pic.palette[k] = light[table[size_t(k) * 256 + 180]];
  return pic;
}

// Smooth height maps using the whole 0..255 range.
Picture MakeHeight(int which) {
  Picture pic(256, 256);
  for (int i = 0; i < 256; ++i) pic.palette[i] = {uint8_t(i >> 2), uint8_t(i >> 2), uint8_t(i >> 2)};
  Field f(256, 256);
  double lo = 1e9, hi = -1e9;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      double u = x / 256.0, v = y / 256.0;
      double h = which == 1 ? Fbm(u * 4, v * 4, 501, 4, 4, 0.45)
                            : Fbm(u * 3, v * 3, 502, 4, 3, 0.5) + 0.3 * std::sin(2 * kPi * (u * 2 + v));
      f.At(x, y) = float(h);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  }
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) pic.At(x, y) = uint8_t(RoundInt((f.At(x, y) - lo) / (hi - lo) * 255.0));
  }
  return pic;
}

Picture MakeLightLogo() {
  Picture pic(320, 56);
  pic.palette = LightPalette();
  Field name = FitField(RenderText("KOLB", Face::kSansBold, 72, 3, 2), 152, 50);
  LetterStyle chrome{kLogo, kLogoN, kLogoEdge, 2, kLogoShadow, 3, 3, 0.6, 1.0, 0.9, 0.5};
  DrawLetters(pic, name, 4, (55 - name.height) / 2, chrome, 0, 0, 159, 54);
  return pic;
}

}  // namespace gen
