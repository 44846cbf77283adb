// Lettering: text rasterised from a system font at build time, then
// shaded into a picture with its own palette ramps.
#pragma once

#include <string>

#include "common.h"

namespace gen {

enum class Face { kSansBold, kSansCondensedBold, kSerifBold, kMonoBold };

// Coverage of a line of text (Latin-1 in UTF-8), 0..1, with `pad` empty
// pixels on every side. `tracking` adds pixels between letters.
Field RenderText(const std::string& text, Face face, int pixel_size, int tracking = 0, int pad = 4);

// Scales a coverage field so it fits within max_w x max_h, keeping its
// aspect (bilinear).
Field FitField(const Field& f, int max_w, int max_h);

struct LetterStyle {
  int face_first = 0;  // face ramp, dark to bright
  int face_count = 0;
  int outline = -1;  // colour of the outline ring, -1 none
  int outline_px = 1;
  int shadow = -1;  // colour of the drop shadow, -1 none
  int shadow_dx = 2;
  int shadow_dy = 2;
  double bevel = 0.6;  // 0 flat, 1 strong
  // Vertical gradient across the letters: brightness at the top and bottom,
  // with a dip (chrome horizon) at `horizon` (0..1 of the height) if > 0.
  double top = 1.0;
  double bottom = 0.55;
  double horizon = 0.0;
};

// Draws `cov` with its top-left corner at (x, y); only pixels inside the
// picture and inside the optional clip rectangle are touched.
void DrawLetters(Picture& pic, const Field& cov, int x, int y, const LetterStyle& style,
                 int clip_x0 = 0, int clip_y0 = 0, int clip_x1 = 1 << 20, int clip_y1 = 1 << 20);

}  // namespace gen
