// The closing picture: a ringed planet over dusk hills, with greetings.
#include "generators.h"
#include "lettering.h"

namespace gen {

namespace {

// The blocks lie end to end, each starting where the one before stops (1 + 64 = 65, 65 + 32 = 97).
// Resizing one means moving all that follow, or ramps overwrite each other. Entry 0 keeps its
// default black.
constexpr int kSky = 1, kSkyN = 64;
constexpr int kPlanet = 65, kPlanetN = 32;
constexpr int kRing = 97, kRingN = 16;
constexpr int kHills = 113, kHillsN = 16;
constexpr int kStars = 129, kStarsN = 8;
constexpr int kGold = 137, kGoldN = 32;
constexpr int kSilver = 169, kSilverN = 16;
constexpr int kOutline = 185, kShadow = 186;

}  // namespace

// Paints from back to front straight into the indexed picture: sky, stars, planet with ring,
// hills, lettering. Each layer overwrites the last, so the order decides what hides what. The
// seeds are fixed, so each run gives the same picture.
Picture MakeGreetings() {
  Picture pic(320, 200);
  Palette& pal = pic.palette;
  Ramp(pal, kSky, kSkyN, {Hex(0x020214), Hex(0x0a0a3a), Hex(0x2a1456), Hex(0x6a2070), Hex(0xc04a5a), Hex(0xf0a050)});
  Ramp(pal, kPlanet, kPlanetN, {Hex(0x02060c), Hex(0x0c2a40), Hex(0x1e6a80), Hex(0x70c0b8), Hex(0xe8fff0)});
  Ramp(pal, kRing, kRingN, {Hex(0x30200c), Hex(0xa07840), Hex(0xf0e0b0)});
  Ramp(pal, kHills, kHillsN, {Hex(0x000000), Hex(0x120820), Hex(0x2a1838)});
  Ramp(pal, kStars, kStarsN, {Hex(0x404060), Hex(0xffffff)});
  Ramp(pal, kGold, kGoldN, {Hex(0x281000), Hex(0x905010), Hex(0xf0b030), Hex(0xfff0c0), Hex(0xffffff)});
  Ramp(pal, kSilver, kSilverN, {Hex(0x304060), Hex(0x90b0e0), Hex(0xffffff)});
  pal[kOutline] = ToRgb(Hex(0x100418));
  pal[kShadow] = ToRgb(Hex(0x000000));

  const double horizon = 196.0;
  const double px = 270, py = 58, pr = 34;
  // Sky with a glow low over the hills.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double t = y / horizon;
      // The glow centres on column 120 and fades out towards the top, where t is 0.
      double glow = std::exp(-std::pow((x - 120) / 170.0, 2)) * 0.12 * t;
      double n = Fbm(x / 70.0, y / 25.0, 7, 3, 0) * 0.04;
      // The power holds the dark colours longer: halfway down, 0.5 becomes about 0.33. Sums
      // outside 0..1 are clamped by RampIndex.
      pic.At(x, y) = RampIndex(kSky, kSkyN, std::pow(t, 1.6) + glow + n, x, y);
    }
  }
  // Stars, fewer towards the glowing horizon.
  Rng rng(1996);
  // Every round draws four numbers before either skip, so moving the cleared area leaves the other
  // stars where they are.
  for (int i = 0; i < 260; ++i) {
    int x = rng.Below(320), y = rng.Below(150);
    double b = rng.Unit();
    // The chance of being dropped grows with y: none at the top, half at row 75.
    if (rng.Unit() < y / 150.0) continue;
    if (x < 236 && y > 40 && y < 162) continue;  // keep the list clear
    pic.At(x, y) = uint8_t(kStars + int(b * (kStarsN - 1)));
    // The brightest stars get four dimmer arms; the bounds keep those inside the picture.
    if (b > 0.93 && x > 1 && x < 318 && y > 1) {
      pic.At(x - 1, y) = pic.At(x + 1, y) = pic.At(x, y - 1) = pic.At(x, y + 1) = uint8_t(kStars + 3);
    }
  }
  // Planet lit from the low left (the sunken sun), with a thin atmosphere.
  const double lx = -0.55, ly = 0.35, lz = 0.76;
  // The ring is a circle turned by the tilt and squashed to 0.26 of its height; undoing both below
  // makes rr a plain distance in planet radii.
  const double tilt = -0.32, ca = std::cos(tilt), sa = std::sin(tilt);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      double dx = (x - px) / pr, dy = (y - py) / pr;
      double d2 = dx * dx + dy * dy;
      // Ring plane coordinates: rotated, squashed ellipse.
      double rx = dx * ca + dy * sa, ry = (-dx * sa + dy * ca) / 0.26;
      double rr = std::sqrt(rx * rx + ry * ry);
      // With a radius of 34 the ring spans about 45 to 73 pixels from the centre.
      bool ring = rr > 1.32 && rr < 2.15;
      // Positive ry is the lower half, which passes before the planet. There the disc gives way to
      // the ring; in the upper half the disc covers it.
      bool front = ry > 0;
      if (d2 < 1.0 && !(ring && front)) {
        // The height of the unit sphere at this pixel, so (dx, dy, dz) serves directly as the
        // surface normal for the light.
        double dz = std::sqrt(1.0 - d2);
        double lam = std::max(0.0, dx * lx + dy * ly + dz * lz);
        double bands = 0.08 * std::sin((dy * 9.0 + Fbm(dx * 3, dy * 14, 3, 3, 0) * 1.5));
        // Zero at the centre, where dz is 1, and up to 0.35 at the edge, where dz falls to 0.
        double rim = std::pow(1.0 - dz, 3) * 0.35;
        double level = 0.05 + 0.9 * lam + bands + rim;
        pic.At(x, y) = RampIndex(kPlanet, kPlanetN, level, x, y);
      } else if (ring) {
        double band = 0.65 + 0.35 * std::sin(rr * 23.0) * std::sin(rr * 7.0 + 1.0);
        double lit = front ? 1.0 : 0.6;
        if (!front && d2 < 1.0) continue;
        // A dark division in the ring, at a quarter of its brightness.
        double gap = (rr > 1.70 && rr < 1.78) ? 0.25 : 1.0;
        pic.At(x, y) = RampIndex(kRing, kRingN, band * lit * gap, x, y);
      }
    }
  }
  // Two layers of hills.
  for (int x = 0; x < 320; ++x) {
    // Rows count downwards, so subtracting the bump raises the far ridge around column 60.
    double far_h = 150 + 14 * Fbm(x / 55.0, 0.5, 21, 4, 0) - 10 * std::exp(-std::pow((x - 60) / 50.0, 2));
    double near_h = 176 + 12 * Fbm(x / 40.0, 3.5, 22, 4, 0);
    for (int y = 0; y < 200; ++y) {
      // The near layer is tested first, so it hides the far one wherever they overlap.
      if (y >= near_h) {
        pic.At(x, y) = RampIndex(kHills, kHillsN, 0.05, x, y);
      } else if (y >= far_h) {
        // The far hills start lighter at the ridge and brighten further down, which sets them off
        // from the nearly black front layer.
        double haze = 0.55 + 0.3 * (y - far_h) / 40.0;
        pic.At(x, y) = RampIndex(kHills, kHillsN, haze, x, y);
      }
    }
  }
  // Lettering.
  LetterStyle gold{kGold, kGoldN, kOutline, 1, kShadow, 2, 2, 0.7, 1.0, 0.35, 0.0};
  Field title = RenderText("GREETINGS", Face::kSansBold, 34, 1);
  DrawLetters(pic, title, 6, 2, gold);
  LetterStyle silver{kSilver, kSilverN, kOutline, 1, -1, 0, 0, 0.3, 1.0, 0.6, 0.0};
  const char* left[] = {"Halogen", "Sauna Crew", "Tietovirta", "Pinecone", "Revontuli"};
  const char* right[] = {"Kuutamo", "Lumikko", "Napalm Moose", "Ultraviolet", "Tervaleijona"};
  // Five rows 19 pixels apart, from 50 to 126, inside the area the star loop left empty.
  for (int i = 0; i < 5; ++i) {
    DrawLetters(pic, RenderText(left[i], Face::kSansBold, 13), 8, 50 + i * 19, silver);
    DrawLetters(pic, RenderText(right[i], Face::kSansBold, 13), 112, 50 + i * 19, silver);
  }
  LetterStyle small_gold{kGold, kGoldN, kOutline, 1, -1, 0, 0, 0.3, 0.95, 0.5, 0.0};
  DrawLetters(pic, RenderText("and everybody at the party place!", Face::kSansBold, 11), 8, 146, small_gold);
  return pic;
}

}  // namespace gen
