// The mask scene's picture: a bold shape whose palette colours the glow.
#include "generators.h"
#include "lettering.h"

namespace gen {

Picture MakeMask() {
  Picture pic(320, 200);
  // Glow v in colour v: black, deep blue, violet, magenta, pink, peach,
  // white by 254. Every component only rises, so brighter glow is always a
  // lighter colour.
  // The rays leave glow of about 2 to 48 where they pass, least inside the
  // letters: the whole ramp lies over those values, dark below them and
  // white above, so the bands shine and the letters stay dark.
  Palette ramp{};
  Ramp(ramp, 0, 256, {Hex(0x000000), Hex(0x0a0a40), Hex(0x3a1478), Hex(0x9a2aa0), Hex(0xf058a8), Hex(0xffa0b8),
                      Hex(0xfff0e0), Hex(0xffffff)});
  constexpr double kDim = 2, kBright = 40;
  for (int v = 0; v < 256; ++v) {
    double t = Clamp((v - kDim) / (kBright - kDim), 0.0, 1.0);
    pic.palette[v] = ramp[RoundInt(std::pow(t, 1.1) * 255.0)];
  }
  // The group's name, heavy, across the middle where the light passes.
  // Thickened by a soft blur cut low, so the letters fill about a quarter
  // of the screen.
  Field name = Blur(FitField(RenderText("KOLB", Face::kSansBold, 180, 2), 312, 176), 3, 2);
  int x0 = 160 - name.width / 2, y0 = 100 - name.height / 2;
  for (int y = 0; y < name.height; ++y) {
    for (int x = 0; x < name.width; ++x) {
      int px = x0 + x, py = y0 + y;
      if (px < 0 || py < 0 || px >= 320 || py >= 200) continue;
      if (name.At(x, y) >= 0.18f) pic.At(px, py) = 40;  // any non-zero value is mask
    }
  }
  return pic;
}

}  // namespace gen
