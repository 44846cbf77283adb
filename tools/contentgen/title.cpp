// The title scene's pictures: a still life of bottles, a lake at dusk, the
// same lake turned into a mirror floor of chrome spheres, and the title.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

// ------------------------------------------------------------ bottles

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

Picture MakeBottlesImpl() {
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

// ------------------------------------------------------------ the lake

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

Picture MakeBottles() { return MakeBottlesImpl(); }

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

// ------------------------------------------------------------ title

namespace {
constexpr int kGlow = 1, kGlowN = 48;
constexpr int kMetal = 49, kMetalN = 48;
constexpr int kRay = 97, kRayN = 32;
constexpr int kSmall = 129, kSmallN = 24;
constexpr int kEdge = 153, kDrop = 154;
}  // namespace

Picture MakeTitle() {
  Picture pic(320, 200);
  Palette& pal = pic.palette;
  Ramp(pal, kGlow, kGlowN, {Hex(0x000000), Hex(0x100420), Hex(0x381060), Hex(0x8030a0), Hex(0xf080d0)});
  Ramp(pal, kMetal, kMetalN, {Hex(0x081028), Hex(0x284890), Hex(0x80b8f0), Hex(0xffffff), Hex(0x503010), Hex(0xd09040), Hex(0xfff0c0)});
  Ramp(pal, kRay, kRayN, {Hex(0x000000), Hex(0x301050), Hex(0xa060c0), Hex(0xffe0ff)});
  Ramp(pal, kSmall, kSmallN, {Hex(0x402000), Hex(0xe0a030), Hex(0xffffe0)});
  pal[kEdge] = ToRgb(Hex(0x000000));
  pal[kDrop] = ToRgb(Hex(0x0c0418));
  // A burst of light behind the name, fading to colour 0 well inside the
  // screen so the reveal rings show it growing from the centre.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double dx = x - 160, dy = (y - 100) * 1.2;
      double d = std::hypot(dx, dy);
      double a = std::atan2(dy, dx);
      double rays = std::pow(0.5 + 0.5 * std::cos(a * 12.0), 6) * std::exp(-d / 120.0);
      double glow = std::exp(-d / 55.0);
      double level = glow * 0.9 + rays * 0.8;
      if (level < 0.04) continue;  // colour 0
      if (rays > glow * 0.7) {
        pic.At(x, y) = RampIndex(kRay, kRayN, rays * 1.2, x, y);
      } else {
        pic.At(x, y) = RampIndex(kGlow, kGlowN, level, x, y);
      }
    }
  }
  // Stars in the dark, sparse.
  Rng rng(520);
  for (int i = 0; i < 90; ++i) {
    int x = rng.Below(320), y = rng.Below(200);
    if (pic.At(x, y) == 0) pic.At(x, y) = uint8_t(kRay + 10 + rng.Below(20));
  }
  Field name = FitField(RenderText("TAMRISKO", Face::kSansBold, 64, 2), 300, 80);
  LetterStyle chrome{kMetal, kMetalN, kEdge, 1, kDrop, 3, 3, 0.55, 0.62, 0.98, 0.5};
  // The metal ramp holds blue chrome (0..0.5) and gold (0.5..1); keep to the
  // chrome half, with the gold half for the sky reflection below.
  chrome.face_count = kMetalN / 2 + 2;
  DrawLetters(pic, name, 160 - name.width / 2, 100 - name.height / 2, chrome);
  LetterStyle small{kSmall, kSmallN, kEdge, 1, -1, 0, 0, 0.3, 1.0, 0.5, 0.0};
  Field by = RenderText("a KOLB production", Face::kSansBold, 12, 1);
  DrawLetters(pic, by, 160 - by.width / 2, 146, small);
  return pic;
}

}  // namespace gen
