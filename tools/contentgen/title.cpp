// The title scene's last picture: the demo's name in chrome over a burst
// of light.
#include "generators.h"
#include "lettering.h"

namespace gen {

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
