// Lettering from the system's DejaVu fonts through FreeType.
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

namespace gen {

namespace {

// Turns text into shaded letters in three stages. RenderText rasterises one line through FreeType
// into a coverage Field, FitField can resample that field to a target box, and DrawLetters
// thresholds it into solid ink and plots shadow, outline and face as palette indices. The Field is
// all that passes between the stages, so FreeType handles live and die inside RenderText.
const char* FontPath(Face face) {
  switch (face) {
    case Face::kSansBold: return CONTENTGEN_FONT_DIR "/DejaVuSans-Bold.ttf";
    case Face::kSansCondensedBold: return CONTENTGEN_FONT_DIR "/DejaVuSansCondensed-Bold.ttf";
    case Face::kSerifBold: return CONTENTGEN_FONT_DIR "/DejaVuSerif-Bold.ttf";
    case Face::kMonoBold: return CONTENTGEN_FONT_DIR "/DejaVuSansMono-Bold.ttf";
  }
  return "";
}

// Two-byte sequences are joined, so C3 84 gives (3 << 6) | 4 = 0xC4. Bytes of longer sequences
// match neither branch and add no character.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
      out.push_back(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      out.push_back(((c & 0x1F) << 6) | (uint8_t(s[i + 1]) & 0x3F));
      ++i;
    }
  }
  return out;
}

}  // namespace

Field RenderText(const std::string& text, Face face, int pixel_size, int tracking, int pad) {
  FT_Library lib;
  FT_Face ft;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, FontPath(face), 0, &ft) != 0) {
    std::fprintf(stderr, "contentgen: cannot load font %s\n", FontPath(face));
    std::exit(1);
  }
  FT_Set_Pixel_Sizes(ft, 0, FT_UInt(pixel_size));
  std::vector<uint32_t> chars = DecodeUtf8(text);

  // First pass: extent.
  int pen = 0, top = 0, bottom = 0;
  FT_UInt prev = 0;
  struct Glyph {
    int x, y, w, h;
    std::vector<uint8_t> bits;
  };
  std::vector<Glyph> glyphs;
  for (uint32_t ch : chars) {
    FT_UInt gi = FT_Get_Char_Index(ft, ch);
    if (prev && gi && FT_HAS_KERNING(ft)) {
      FT_Vector k;
      FT_Get_Kerning(ft, prev, gi, FT_KERNING_DEFAULT, &k);
      // FreeType measures kerning and advance in 1/64 pixel, so the shift leaves whole pixels: 130
      // becomes 2.
      pen += int(k.x >> 6);
    }
    FT_Load_Glyph(ft, gi, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL);
    FT_GlyphSlot g = ft->glyph;
    // The pen runs along the baseline at y = 0. FreeType counts bitmap_top upwards, so it is
    // negated to make y grow downwards like picture rows.
    Glyph out{pen + g->bitmap_left, -g->bitmap_top, int(g->bitmap.width), int(g->bitmap.rows), {}};
    out.bits.resize(size_t(out.w) * out.h);
    for (int r = 0; r < out.h; ++r) {
      // The bits are copied because the next FT_Load_Glyph reuses the slot. Source rows are pitch
      // bytes apart, which may exceed the width.
      for (int c = 0; c < out.w; ++c) out.bits[size_t(r) * out.w + c] = g->bitmap.buffer[r * g->bitmap.pitch + c];
    }
    if (out.y < top) top = out.y;
    if (out.y + out.h > bottom) bottom = out.y + out.h;
    glyphs.push_back(std::move(out));
    pen += int(g->advance.x >> 6) + tracking;
    prev = gi;
  }
  // Starting from 0 and 1 keeps the field at least one pixel wide plus padding, even for empty
  // text.
  int min_x = 0, max_x = 1;
  for (const Glyph& g : glyphs) {
    if (g.x < min_x) min_x = g.x;
    if (g.x + g.w > max_x) max_x = g.x + g.w;
  }
  Field f(max_x - min_x + 2 * pad, bottom - top + 2 * pad);
  for (const Glyph& g : glyphs) {
    for (int r = 0; r < g.h; ++r) {
      for (int c = 0; c < g.w; ++c) {
        int x = g.x - min_x + pad + c, y = g.y - top + pad + r;
        float v = g.bits[size_t(r) * g.w + c] / 255.0f;
        // Where tight tracking or kerning makes glyph boxes overlap, the stronger coverage wins,
        // so an empty corner can't erase its neighbour.
        if (v > f.At(x, y)) f.At(x, y) = v;
      }
    }
  }
  FT_Done_Face(ft);
  FT_Done_FreeType(lib);
  return f;
}

Field FitField(const Field& f, int max_w, int max_h) {
  // The tighter side decides: a 200x100 field in a 152x50 box gets s = min(0.76, 0.5) and becomes
  // 100x50. Small fields are enlarged too.
  double s = std::min(double(max_w) / f.width, double(max_h) / f.height);
  int w = std::max(1, int(f.width * s)), h = std::max(1, int(f.height * s));
  Field o(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixel centres are mapped onto each other. At s = 0.5, x = 0 lands on 0.5 and averages
      // columns 0 and 1; at s = 2 it lands on -0.25, where floor gives column -1 and a weight of
      // 0.75.
      double sx = (x + 0.5) / s - 0.5, sy = (y + 0.5) / s - 0.5;
      int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      double fx = sx - x0, fy = sy - y0;
      double v = Mix(Mix(f.Get(x0, y0), f.Get(x0 + 1, y0), fx), Mix(f.Get(x0, y0 + 1), f.Get(x0 + 1, y0 + 1), fx), fy);
      o.At(x, y) = float(v);
    }
  }
  return o;
}

void DrawLetters(Picture& pic, const Field& cov, int x0, int y0, const LetterStyle& st, int cx0, int cy0,
                 int cx1, int cy1) {
  // Ink mask, outline ring and a soft height for the bevel.
  Field ink(cov.width, cov.height);
  // Coverage becomes all or nothing here, since the later passes write plain palette indices and
  // blend nothing with the background.
  for (size_t i = 0; i < cov.v.size(); ++i) ink.v[i] = cov.v[i] >= 0.5f ? 1.0f : 0.0f;
  Field height = Blur(ink, 1, 2);
  auto near_ink = [&](int x, int y, int r) {
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        // The extra r rounds the disc out: radius 1 takes in the diagonals (2 <= 2), while radius
        // 2 keeps (1, 2) but drops the corner (2, 2), as 8 > 6.
        if (dx * dx + dy * dy > r * r + r) continue;
        if (ink.Get(x + dx, y + dy) > 0.5f) return true;
      }
    }
    return false;
  };
  // Vertical extent of the ink, for the gradient.
  int ink_top = cov.height, ink_bottom = 0;
  for (int y = 0; y < cov.height; ++y) {
    for (int x = 0; x < cov.width; ++x) {
      if (ink.At(x, y) > 0.5f) {
        ink_top = std::min(ink_top, y);
        ink_bottom = std::max(ink_bottom, y);
      }
    }
  }
  auto plot = [&](int x, int y, uint8_t c) {
    if (x < 0 || y < 0 || x >= pic.width || y >= pic.height) return;
    // Both clip ends are inclusive, so cx1 = 159 still draws column 159.
    if (x < cx0 || y < cy0 || x > cx1 || y > cy1) return;
    pic.At(x, y) = c;
  };
  const int reach = std::max(st.outline_px, std::max(std::abs(st.shadow_dx), std::abs(st.shadow_dy))) + 1;
  // Shadow first, then outline, then face.
  if (st.shadow >= 0) {
    for (int y = -reach; y < cov.height + reach; ++y) {
      for (int x = -reach; x < cov.width + reach; ++x) {
        // Looking back by the offset moves the shadow right and down for positive values. With an
        // outline set, the outlined shape casts it, not the bare ink.
        int sx = x - st.shadow_dx, sy = y - st.shadow_dy;
        bool in = st.outline >= 0 ? near_ink(sx, sy, st.outline_px) : ink.Get(sx, sy) > 0.5f;
        if (in) plot(x0 + x, y0 + y, uint8_t(st.shadow));
      }
    }
  }
  if (st.outline >= 0) {
    for (int y = -reach; y < cov.height + reach; ++y) {
      for (int x = -reach; x < cov.width + reach; ++x) {
        if (near_ink(x, y, st.outline_px)) plot(x0 + x, y0 + y, uint8_t(st.outline));
      }
    }
  }
  // At least 1, so ink a single row high, or none, can't divide by zero.
  const double span = std::max(1, ink_bottom - ink_top);
  for (int y = 0; y < cov.height; ++y) {
    for (int x = 0; x < cov.width; ++x) {
      if (ink.At(x, y) < 0.5f) continue;
      double t = (y - ink_top) / span;
      double level;
      if (st.horizon > 0) {
        // Chrome: bright sky fading to the horizon, dark ground rising again.
        if (t < st.horizon) {
          // With top 1.0 and horizon 0.5, a quarter of the way down gives 0.725. Just past the
          // horizon the level drops to 0.15, which makes the hard chrome line.
          level = Mix(st.top, 0.45, t / st.horizon);
        } else {
          level = Mix(0.15, st.bottom, (t - st.horizon) / (1 - st.horizon));
        }
      } else {
        level = Mix(st.top, st.bottom, t);
      }
      double gx = height.Get(x + 1, y) - height.Get(x - 1, y);
      double gy = height.Get(x, y + 1) - height.Get(x, y - 1);
      // Light from the upper left.
      double lit = (-gx - gy) * 0.5;
      level += st.bevel * lit;
      plot(x0 + x, y0 + y, RampIndex(st.face_first, st.face_count, level, x0 + x, y0 + y));
    }
  }
}

}  // namespace gen
