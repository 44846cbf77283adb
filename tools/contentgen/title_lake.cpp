// The title scene's lake: at dusk, and the same lake turned into a mirror
// floor of chrome spheres. Both share the sky and the mountains.
#include "generators.h"

namespace gen {

namespace {

constexpr int kSky = 1, kSkyN = 48;
constexpr int kSkyDark = 49, kSkyDarkN = 48;  // the sky as the water shows it
constexpr int kHill = 97, kHillN = 24;
constexpr int kHillDark = 121, kHillDarkN = 16;
constexpr int kTileLight = 137, kTileLightN = 32;
constexpr int kTileDark = 169, kTileDarkN = 32;
constexpr int kChrome = 201, kChromeN = 32;
constexpr int kSun = 233, kSunN = 16;
constexpr int kHorizon = 86;

std::vector<Color> SkyStops() {
  return {Hex(0x060626), Hex(0x1c1650), Hex(0x502a78), Hex(0xa04470), Hex(0xe8784c), Hex(0xffd078)};
}

}  // namespace

Palette LakePalette() {
  Palette pal{};
  Ramp(pal, kSky, kSkyN, SkyStops());
  std::vector<Color> dark = SkyStops();
  for (Color& c : dark) c = {c.r * 0.62, c.g * 0.62, c.b * 0.7};
  Ramp(pal, kSkyDark, kSkyDarkN, dark);
  Ramp(pal, kHill, kHillN, {Hex(0x0c0818), Hex(0x2a1a40), Hex(0x5a3a68), Hex(0x9a6a80)});
  Ramp(pal, kHillDark, kHillDarkN, {Hex(0x040208), Hex(0x1a1028), Hex(0x3a2448)});
  Ramp(pal, kTileLight, kTileLightN, {Hex(0x101018), Hex(0x6a6070), Hex(0xd8d0d8), Hex(0xffffff)});
  Ramp(pal, kTileDark, kTileDarkN, {Hex(0x000000), Hex(0x200818), Hex(0x601838), Hex(0xa04060)});
  Ramp(pal, kChrome, kChromeN, {Hex(0x02020a), Hex(0x303850), Hex(0x8890b0), Hex(0xe0e8ff)});
  Ramp(pal, kSun, kSunN, {Hex(0xffb050), Hex(0xffe890), Hex(0xffffff)});
  return pal;
}

namespace {

// Ridged noise along one line: sharp crests, rounded valleys.
double Ridged(double x, uint32_t seed, int octaves) {
  double sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    double n = 1.0 - std::abs(GradientNoise(x, 0.37 * o, seed + uint32_t(o) * 31u, 0));
    sum += amp * n * n;
    norm += amp;
    amp *= 0.5;
    x *= 2.0;
  }
  return sum / norm;
}

// Height of the two mountain ranges above the horizon at column x.
double FarRidge(double x) { return 16 + 44 * Ridged(x / 95.0, 43, 5) + 8 * std::exp(-std::pow((x - 80) / 50.0, 2)); }
double NearRidge(double x) { return 8 + 16 * Ridged(x / 45.0 + 3.0, 44, 4); }

// The sun sets into the lowest gap of the far range right of the centre,
// half hidden behind it.
double LowestGap() {
  double best = 200, low = 1e9;
  for (int x = 180; x <= 270; ++x) {
    if (FarRidge(x) < low) {
      low = FarRidge(x);
      best = x;
    }
  }
  return best;
}
const double kSunX = LowestGap(), kSunR = 14, kSunY = kHorizon - FarRidge(kSunX) - 3;

double SkyLevel(double x, double y) {
  double t = Clamp(y / kHorizon, 0.0, 1.0);
  double glow = 0.25 * std::exp(-std::pow((x - kSunX) / 90.0, 2) - std::pow((y - kSunY) / 60.0, 2));
  double clouds = 0.0;
  if (y < 70) {
    double c = Fbm(x / 80.0, y / 10.0, 41, 5, 0);
    clouds = std::max(0.0, c - 0.1) * 0.45 * (y / 70.0);
  }
  return std::pow(t, 1.25) * 0.92 + glow + clouds;
}

// Sky and mountains, shared by both lake pictures (rows 0..horizon-1).
void PaintUpper(Picture& pic) {
  for (int y = 0; y < kHorizon; ++y) {
    for (int x = 0; x < 320; ++x) {
      double far_top = kHorizon - FarRidge(x), near_top = kHorizon - NearRidge(x);
      if (y >= near_top) {
        double lit = 0.25 + 0.25 * (1 - (y - near_top) / 20.0) + Fbm(x / 8.0, y / 8.0, 45, 3, 0) * 0.15;
        pic.At(x, y) = RampIndex(kHillDark, kHillDarkN, lit, x, y);
      } else if (y >= far_top) {
        // Slopes that fall towards the sun on the right catch its light;
        // the peaks keep snow; haze thickens towards the foot.
        double wx = x + 6.0 * Fbm(x / 20.0, y / 7.0, 49, 3, 0);
        double slope = FarRidge(wx - 1.5) - FarRidge(wx + 1.5);
        double depth = (y - far_top) / std::max(8.0, FarRidge(x));
        double lit = Clamp(slope * 0.12, -0.25, 0.3);
        double rock = Fbm(x / 6.0, y / 3.0, 46, 3, 0) * 0.08;
        double level = 0.42 + lit * (1.0 - depth) + rock + 0.25 * depth;
        if (FarRidge(x) > 38 && y - far_top < (FarRidge(x) - 38) * 0.5 + 2) level += 0.3;
        pic.At(x, y) = RampIndex(kHill, kHillN, level, x, y);
      } else {
        double d = std::hypot(x - kSunX, y - kSunY);
        if (d < kSunR) {
          pic.At(x, y) = RampIndex(kSun, kSunN, 1.0 - d / kSunR, x, y);
        } else {
          pic.At(x, y) = RampIndex(kSky, kSkyN, SkyLevel(x, y), x, y);
        }
      }
    }
  }
}

}  // namespace

Picture MakeLakeDusk() {
  Picture pic(320, 200);
  pic.palette = LakePalette();
  PaintUpper(pic);
  // The lake mirrors the upper picture, broken by ripples that grow towards
  // the viewer.
  for (int y = kHorizon; y < 200; ++y) {
    double dist = y - kHorizon + 1;
    for (int x = 0; x < 320; ++x) {
      double wave = Fbm(x / 28.0, 900.0 / dist, 47, 3, 0);
      int sx = int(Clamp(x + wave * dist * 0.08, 0, 319));
      int sy = int(kHorizon - 1 - (y - kHorizon) - wave * dist * 0.25);
      if (sy < 0) sy = 0;
      if (sy > kHorizon - 1) sy = kHorizon - 1;
      uint8_t src = pic.At(sx, sy);
      uint8_t out;
      if (src >= kSky && src < kSky + kSkyN) {
        out = uint8_t(src - kSky + kSkyDark);
      } else if (src >= kSun && src < kSun + kSunN) {
        out = uint8_t(kSkyDark + kSkyDarkN - 1 - (src - kSun) / 4);
      } else {
        out = uint8_t(kHillDark + std::min(kHillDarkN - 1, (src >= kHill && src < kHill + kHillN) ? (src - kHill) / 3 : 1));
      }
      // Glints of the sun's path on the water.
      double path = std::exp(-std::pow((x - kSunX) / (8 + dist * 0.35), 2));
      if (path * (0.5 + 0.5 * wave) > 0.55 && HashUnit(uint32_t(x), uint32_t(y), 48) < 0.5) {
        out = uint8_t(kSun + int(path * 10));
      }
      pic.At(x, y) = out;
    }
  }
  return pic;
}

namespace {

struct Vec {
  double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Normalize(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

struct Sphere {
  Vec c;
  double r;
};

// What a ray sees: which ramp and how bright, chrome reflections included.
struct Hit {
  int ramp, count;
  double level;
};

const Sphere kSpheres[4] = {{{-3.2, 1.3, 9.0}, 1.3}, {{1.2, 1.0, 7.0}, 1.0}, {{4.5, 1.5, 13.0}, 1.5}, {{-0.4, 0.6, 4.2}, 0.6}};
const double kEye = 3.2;  // camera height above the floor
const double kFocal = 180;

Hit Trace(Vec o, Vec d, int depth) {
  // Nearest sphere.
  double best = 1e30;
  int hit = -1;
  for (int i = 0; i < 4; ++i) {
    Vec oc = o - kSpheres[i].c;
    double b = Dot(oc, d), c = Dot(oc, oc) - kSpheres[i].r * kSpheres[i].r;
    double disc = b * b - c;
    if (disc <= 0) continue;
    double t = -b - std::sqrt(disc);
    if (t > 1e-4 && t < best) {
      best = t;
      hit = i;
    }
  }
  // Floor at y = 0 (y grows upwards here).
  double tf = d.y < 0 ? -o.y / d.y : 1e30;
  if (hit >= 0 && best < tf) {
    Vec p = o + d * best;
    Vec n = Normalize(p - kSpheres[hit].c);
    Vec r = d - n * (2 * Dot(d, n));
    if (depth > 3) return {kChrome, kChromeN, 0.5};
    Hit h = Trace(p, r, depth + 1);
    // Chrome darkens what it mirrors a little towards its rim.
    double fres = 0.75 + 0.25 * std::abs(Dot(d, n));
    h.level *= fres;
    return h;
  }
  if (tf < 1e29) {
    Vec p = o + d * tf;
    int cx = int(std::floor(p.x / 2.0)), cz = int(std::floor(p.z / 2.0));
    bool light = ((cx + cz) & 1) == 0;
    // Soft shadows under the spheres.
    double shade = 1.0;
    for (const Sphere& s : kSpheres) {
      double dd = std::hypot(p.x - s.c.x - 0.5 * s.r, p.z - s.c.z + 0.3 * s.r);
      shade *= Smooth(0.3 * s.r, 1.5 * s.r, dd) * 0.65 + 0.35;
    }
    double fade = std::exp(-tf / 70.0);
    double level = (light ? 0.78 : 0.85) * shade * (0.35 + 0.65 * fade);
    // Far away the tiles melt into the glowing horizon: use the sky ramp.
    if (fade < 0.35) return {kSkyDark, kSkyDarkN, 0.9 - fade};
    return light ? Hit{kTileLight, kTileLightN, level} : Hit{kTileDark, kTileDarkN, level};
  }
  // Sky: elevation to a sky row.
  double elev = d.y;
  double row = kHorizon - elev * kFocal;
  double x = 160 + d.x / std::max(0.05, d.z) * kFocal;
  if (d.z < 0.05) x = 160 + d.x * 300;
  return {kSky, kSkyN, SkyLevel(Clamp(x, 0, 319), Clamp(row, 0, kHorizon - 1))};
}

}  // namespace

Picture MakeLakeChrome() {
  Picture pic(320, 200);
  pic.palette = LakePalette();
  PaintUpper(pic);
  for (int y = kHorizon; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Two samples a pixel, vertically, averaged as ramp levels when they
      // agree on the ramp.
      Vec d = Normalize({(x - 160) / kFocal, -(y + 0.5 - kHorizon) / kFocal, 1.0});
      Hit h = Trace({0, kEye, 0}, d, 0);
      pic.At(x, y) = RampIndex(h.ramp, h.count, h.level, x, y);
    }
  }
  return pic;
}

}  // namespace gen
