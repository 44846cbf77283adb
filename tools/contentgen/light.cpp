// The light scene's files: a palette with one ramp of moonlit water, the
// light table that picks a ramp entry for a colour and a light level, the
// colour texture whose values are those colours, two height maps and the
// logo.
//
// The scene halves each height and adds the two for its light level, and
// shifts where it samples the colour texture by the same halves. The maps
// are gentle swells (one or two cycles across, two octaves at most, about
// 80 levels), so the shift never folds the colour texture over itself and
// the light level moves smoothly; the table spreads the levels the maps can
// give over the whole ramp, with a white glint at the top.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

constexpr int kWater = 1, kWaterN = 224;
constexpr int kLogo = 225, kLogoN = 24;
constexpr int kLogoEdge = 249, kLogoShadow = 250;

// Heights run over at most 0..kHeightRange, less where a map's waves are
// steep: its halved height may change by kSlope between neighbours.
constexpr int kHeightRange = 80;
constexpr double kSlope = 0.5;

}  // namespace

// The highest light level the scene can compute: the two maps' highest
// texels, halved and added.
int TopLevel();

Palette LightPalette() {
  Palette pal{};
  // Deep blue water to a pale cyan crest and white glints; even the darkest
  // entry is a clear blue, never black.
  Ramp(pal, kWater, kWaterN,
       {Hex(0x0c2a5c), Hex(0x12407c), Hex(0x1a5c98), Hex(0x2a7cb4), Hex(0x48a0cc), Hex(0x80c8e0), Hex(0xc8ecf4),
        Hex(0xffffff)});
  Ramp(pal, kLogo, kLogoN, {Hex(0x102040), Hex(0x5080c0), Hex(0xd0e8ff), Hex(0xffffff)});
  // The logo's outline and shadow are deep blues, darker than any water, but
  // not black: the whole frame keeps clear of near black.
  pal[kLogoEdge] = ToRgb(Hex(0x0e2060));
  pal[kLogoShadow] = ToRgb(Hex(0x0a1648));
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

// Byte k * 256 + s: the palette entry of colour k at light level s. The
// levels the maps give (0 up to TopLevel) cover the whole ramp; colour k
// takes 70..100 % of the light, and the top tenth of the levels rises to a
// white glint. Higher levels never occur and stay at the top. The last
// byte of a full table (255, 255) is never used and not written.
Bytes MakeLightTable() {
  Bytes out(65535);
  const int top = TopLevel();
  for (int k = 0; k < 256; ++k) {
    double albedo = 0.7 + 0.3 * k / 255.0;
    for (int s = 0; s < 256; ++s) {
      size_t at = size_t(k) * 256 + s;
      if (at >= out.size()) break;
      double level = Clamp(double(s) / top, 0.0, 1.0);
      // The swells' middle levels are the commonest: a gentle S-curve
      // spreads them over the ramp.
      double lit = (0.15 + 0.85 * Smooth(0.05, 0.95, level)) * albedo;
      double glint = Smooth(0.86, 1.0, level);
      lit += (1.0 - lit) * glint;
      out[at] = uint8_t(kWater + RoundInt(Clamp(lit, 0.0, 1.0) * (kWaterN - 1)));
    }
  }
  return out;
}

// The water's own tone: broad, soft patches, two octaves of tiling noise.
Picture MakeLightColours() {
  Picture pic(256, 256);
  Field f(256, 256);
  double lo = 1e9, hi = -1e9;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      double h = Fbm(x / 128.0, y / 128.0, 404, 2, 2);
      f.At(x, y) = float(h);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  }
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) pic.At(x, y) = uint8_t(RoundInt((f.At(x, y) - lo) / (hi - lo) * 255.0));
  }
  // The file's own palette is not used by the scene; it shows each colour
  // as it looks in a bright light, so the picture can be looked at.
  Bytes table = MakeLightTable();
  Palette light = LightPalette();
  const int bright = TopLevel() * 3 / 4;
  for (int k = 0; k < 256; ++k) pic.palette[k] = light[table[size_t(k) * 256 + bright]];
  return pic;
}

// Swells made of a few plane waves of whole cycles across the tile (so it
// tiles), the second octave weaker, scaled to 0..kHeightRange or less, so
// that no halved step between neighbours exceeds kSlope.
Picture MakeHeight(int which) {
  Picture pic(256, 256);
  for (int i = 0; i < 256; ++i) pic.palette[i] = {uint8_t(i >> 2), uint8_t(i >> 2), uint8_t(i >> 2)};
  struct Wave {
    int cu, cv;
    double amp, phase;
  };
  const std::vector<Wave> waves = which == 1
                                      ? std::vector<Wave>{{1, 0, 1.0, 0.3}, {0, 1, 0.8, 1.9}, {2, 1, 0.3, 4.0}}
                                      : std::vector<Wave>{{1, 1, 1.0, 0.0}, {1, -1, 0.7, 2.5}, {2, 0, 0.25, 5.1}};
  Field f(256, 256);
  double lo = 1e9, hi = -1e9;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      double u = x / 256.0, v = y / 256.0, h = 0;
      for (const Wave& w : waves) h += w.amp * std::sin(2 * kPi * (w.cu * u + w.cv * v) + w.phase);
      f.At(x, y) = float(h);
      lo = std::min(lo, h);
      hi = std::max(hi, h);
    }
  }
  double steepest = 0;
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      steepest = std::max({steepest, std::abs(f.At((x + 1) % 256, y) - f.At(x, y)) / (hi - lo),
                           std::abs(f.At(x, (y + 1) % 256) - f.At(x, y)) / (hi - lo)});
    }
  }
  // Over two texels the halved height then changes by under 2 * kSlope
  // before rounding, and by at most that once rounded to whole levels.
  double range = std::min(double(kHeightRange), 0.98 * kSlope * 2 / steepest);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) pic.At(x, y) = uint8_t(RoundInt((f.At(x, y) - lo) / (hi - lo) * range));
  }
  return pic;
}

int TopLevel() {
  int top = 0;
  for (int which : {1, 2}) {
    Picture h = MakeHeight(which);
    top += *std::max_element(h.pixels.begin(), h.pixels.end()) / 2;
  }
  return top;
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
