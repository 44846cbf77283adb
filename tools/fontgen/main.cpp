// fontgen: makes the 8x16 code page 437 font of the text screen at build time.
//
//   fontgen OUT.inc FONT.ttf [FALLBACK.ttf] [--preview OUT.pgm]
//
// Letters, digits, signs and symbols are rasterised with FreeType from a
// monospaced system font (monochrome, hinted, so every stroke is a whole
// pixel). The line and block graphics (B0h..DFh) are drawn here instead, so
// that neighbouring cells join exactly as on a VGA. A code point the main font
// lacks is taken from the fallback font, squeezed into the cell. OUT.inc holds
// the initialiser of the text screen's font table: 16 rows a glyph, one byte
// a row, bit 7 the leftmost pixel.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 16;
constexpr int kBaseline = 12;   // first row below the baseline
constexpr int kPixelSize = 14;  // cap height 10 rows, as on a VGA
constexpr int kCenterX = 3;     // the single vertical line
constexpr int kCenterY = 7;     // the single horizontal line

using Glyph = uint8_t[kHeight];

// Unicode code points of the 256 code page 437 bytes, control pictures for
// 01h..1Fh and 7Fh as the VGA shows them.
constexpr char16_t kCodePage[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

void Set(Glyph& g, int x, int y) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) g[y] |= uint8_t(0x80 >> x);
}
void Clear(Glyph& g, int x, int y) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) g[y] &= uint8_t(~(0x80 >> x));
}

// ---- Line graphics ----------------------------------------------------------------

// The four arms of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  int up, down, left, right;
};

// Arms of C0h..DAh-style line characters, indexed by byte - B3h (B3h..DAh).
constexpr Arms kLineArms[0xDA - 0xB3 + 1] = {
    {1, 1, 0, 0},  // B3 │
    {1, 1, 1, 0},  // B4 ┤
    {1, 1, 2, 0},  // B5 ╡
    {2, 2, 1, 0},  // B6 ╢
    {0, 2, 1, 0},  // B7 ╖
    {0, 1, 2, 0},  // B8 ╕
    {2, 2, 2, 0},  // B9 ╣
    {2, 2, 0, 0},  // BA ║
    {0, 2, 2, 0},  // BB ╗
    {2, 0, 2, 0},  // BC ╝
    {2, 0, 1, 0},  // BD ╜
    {1, 0, 2, 0},  // BE ╛
    {0, 1, 1, 0},  // BF ┐
    {1, 0, 0, 1},  // C0 └
    {1, 0, 1, 1},  // C1 ┴
    {0, 1, 1, 1},  // C2 ┬
    {1, 1, 0, 1},  // C3 ├
    {0, 0, 1, 1},  // C4 ─
    {1, 1, 1, 1},  // C5 ┼
    {1, 1, 0, 2},  // C6 ╞
    {2, 2, 0, 1},  // C7 ╟
    {2, 0, 0, 2},  // C8 ╚
    {0, 2, 0, 2},  // C9 ╔
    {2, 0, 2, 2},  // CA ╩
    {0, 2, 2, 2},  // CB ╦
    {2, 2, 0, 2},  // CC ╠
    {0, 0, 2, 2},  // CD ═
    {2, 2, 2, 2},  // CE ╬
    {1, 0, 2, 2},  // CF ╧
    {2, 0, 1, 1},  // D0 ╨
    {0, 1, 2, 2},  // D1 ╤
    {0, 2, 1, 1},  // D2 ╥
    {2, 0, 0, 1},  // D3 ╙
    {1, 0, 0, 2},  // D4 ╘
    {0, 1, 0, 2},  // D5 ╒
    {0, 2, 0, 1},  // D6 ╓
    {2, 2, 1, 1},  // D7 ╫
    {1, 1, 2, 2},  // D8 ╪
    {1, 0, 1, 0},  // D9 ┘
    {0, 1, 0, 1},  // DA ┌
};

// Draws one line of an arm from the cell's edge towards the centre. `vertical`
// picks the axis (true: vertical arm), `sign` the side (-1 up/left, +1
// down/right) and `offset` the line beside the centre line (-1, 0, +1); it
// covers coordinates from the edge to `inner`, set or cleared.
void ArmStroke(Glyph& g, bool vertical, int sign, int inner, int offset, bool set) {
  int edge = vertical ? (sign < 0 ? 0 : kHeight - 1) : (sign < 0 ? 0 : kWidth - 1);
  int from = std::min(edge, inner), to = std::max(edge, inner);
  for (int t = from; t <= to; ++t) {
    int x = vertical ? kCenterX + offset : t;
    int y = vertical ? t : kCenterY + offset;
    (set ? Set : Clear)(g, x, y);
  }
}

// A double arm is drawn as a stroke three pixels wide with its middle line
// carved out again; single arms go on top. Where a double arm meets another
// double line, the carving runs into the centre so the channels join; where it
// ends against single lines, it stops short so the single line runs across.
void DrawLines(Glyph& g, Arms a) {
  const int arm[4] = {a.up, a.down, a.left, a.right};
  const bool vertical[4] = {true, true, false, false};
  const int sign[4] = {-1, 1, -1, 1};
  const int opposite[4] = {1, 0, 3, 2};
  auto center = [&](int i) { return vertical[i] ? kCenterY : kCenterX; };
  auto perpendicular_double = [&](int i) {
    return vertical[i] ? (a.left == 2 || a.right == 2) : (a.up == 2 || a.down == 2);
  };
  auto perpendicular_through = [&](int i) {
    return vertical[i] ? (a.left == 2 && a.right == 2) : (a.up == 2 && a.down == 2);
  };
  // Thick strokes of the double arms.
  for (int i = 0; i < 4; ++i) {
    if (arm[i] != 2) continue;
    int inner = center(i) - sign[i] * (perpendicular_double(i) ? 1 : 0);
    for (int offset = -1; offset <= 1; ++offset)
      ArmStroke(g, vertical[i], sign[i], inner, offset, true);
  }
  // Their channels.
  for (int i = 0; i < 4; ++i) {
    if (arm[i] != 2) continue;
    bool joins = arm[opposite[i]] == 2 || perpendicular_double(i);
    int inner = joins ? center(i) : center(i) + sign[i];
    ArmStroke(g, vertical[i], sign[i], inner, 0, false);
  }
  // Single arms: to the centre, to the near line of a double line running
  // across, or to the far line of a double arm that ends here.
  for (int i = 0; i < 4; ++i) {
    if (arm[i] != 1) continue;
    int inner = center(i);
    if (perpendicular_through(i)) {
      inner = center(i) + sign[i];
    } else if (perpendicular_double(i)) {
      inner = center(i) - sign[i];
    }
    ArmStroke(g, vertical[i], sign[i], inner, 0, true);
  }
}

// B0h..B2h shades and DBh..DFh blocks.
bool DrawBlock(Glyph& g, int byte) {
  for (int y = 0; y < kHeight; ++y) {
    uint8_t row = 0;
    switch (byte) {
      case 0xB0:
        row = (y % 2) ? 0x22 : 0x88;
        break;
      case 0xB1:
        row = (y % 2) ? 0x55 : 0xAA;
        break;
      case 0xB2:
        row = (y % 2) ? 0xDD : 0x77;
        break;
      case 0xDB:
        row = 0xFF;
        break;
      case 0xDC:
        row = y >= kHeight / 2 ? 0xFF : 0x00;
        break;
      case 0xDD:
        row = 0xF0;
        break;
      case 0xDE:
        row = 0x0F;
        break;
      case 0xDF:
        row = y < kHeight / 2 ? 0xFF : 0x00;
        break;
      default:
        return false;
    }
    g[y] = row;
  }
  return true;
}

// ---- Rasterised glyphs -------------------------------------------------------------

// Copies a monochrome FreeType bitmap into the cell with the baseline at
// kBaseline. The ink is centred in the seven left columns, leaving the eighth
// as the gap to the next character as on a VGA; wider ink is centred in all
// eight and clipped.
void Blit(Glyph& g, const FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  int w = int(bm.width), h = int(bm.rows);
  int left = w <= kWidth - 1 ? (kWidth - 1 - w) / 2 : (kWidth - w) / 2;
  int top = kBaseline - slot->bitmap_top;
  if (top + h > kHeight) top = kHeight - h;
  if (top < 0) top = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bm.buffer + y * bm.pitch;
    for (int x = 0; x < w; ++x) {
      if (src[x >> 3] & (0x80 >> (x & 7))) Set(g, left + x, top + y);
    }
  }
}

bool Rasterise(Glyph& g, FT_Face face, char32_t code, bool squeeze) {
  FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0) return false;
  int size = kPixelSize;
  for (;;) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return false;
    if (!squeeze || int(face->glyph->bitmap.width) <= kWidth || size <= 8) break;
    --size;
  }
  Blit(g, face->glyph);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(kPixelSize));
  return true;
}

bool WriteTable(const char* path, const Glyph* glyphs) {
  std::FILE* f = std::fopen(path, "w");
  if (!f) return false;
  std::fprintf(f, "// Generated by fontgen: the rows of the 256 code page 437 glyphs.\n");
  for (int c = 0; c < 256; ++c) {
    std::fprintf(f, "    {");
    for (int y = 0; y < kHeight; ++y)
      std::fprintf(f, "0x%02X%s", glyphs[c][y], y + 1 < kHeight ? "," : "");
    std::fprintf(f, "},  // %02X\n", c);
  }
  return std::fclose(f) == 0;
}

// A 16x16 sheet of all glyphs, one pixel a dot, for looking at the font.
bool WritePreview(const char* path, const Glyph* glyphs) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const int w = 16 * (kWidth + 1), h = 16 * (kHeight + 1);
  std::fprintf(f, "P5 %d %d 255\n", w, h);
  for (int py = 0; py < h; ++py) {
    for (int px = 0; px < w; ++px) {
      int c = (py / (kHeight + 1)) * 16 + px / (kWidth + 1);
      int x = px % (kWidth + 1), y = py % (kHeight + 1);
      bool grid = x == kWidth || y == kHeight;
      bool on = !grid && (glyphs[c][y] & (0x80 >> x));
      std::fputc(grid ? 96 : on ? 255 : 0, f);
    }
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  const char* font = nullptr;
  const char* fallback = nullptr;
  const char* preview = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
      preview = argv[++i];
    } else if (!out) {
      out = argv[i];
    } else if (!font) {
      font = argv[i];
    } else if (!fallback) {
      fallback = argv[i];
    } else {
      out = nullptr;
      break;
    }
  }
  if (!out || !font) {
    std::fprintf(stderr, "usage: fontgen OUT.inc FONT.ttf [FALLBACK.ttf] [--preview OUT.pgm]\n");
    return 64;
  }

  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    std::fprintf(stderr, "fontgen: FreeType does not start\n");
    return 1;
  }
  FT_Face main_face = nullptr, fallback_face = nullptr;
  if (FT_New_Face(library, font, 0, &main_face)) {
    std::fprintf(stderr, "fontgen: %s: not a font FreeType can read\n", font);
    FT_Done_FreeType(library);
    return 1;
  }
  if (fallback && FT_New_Face(library, fallback, 0, &fallback_face)) {
    std::fprintf(stderr, "fontgen: %s: not a font FreeType can read\n", fallback);
    fallback_face = nullptr;
  }
  FT_Set_Pixel_Sizes(main_face, 0, kPixelSize);
  if (fallback_face) FT_Set_Pixel_Sizes(fallback_face, 0, kPixelSize);

  static Glyph glyphs[256];
  std::memset(glyphs, 0, sizeof glyphs);
  for (int c = 0; c < 256; ++c) {
    char32_t code = kCodePage[c];
    if (code == 0 || code == 0x20 || code == 0xA0) continue;
    if (c >= 0xB3 && c <= 0xDA) {
      DrawLines(glyphs[c], kLineArms[c - 0xB3]);
      continue;
    }
    if (DrawBlock(glyphs[c], c)) continue;
    if (Rasterise(glyphs[c], main_face, code, false)) continue;
    if (fallback_face && Rasterise(glyphs[c], fallback_face, code, true)) continue;
    std::fprintf(stderr, "fontgen: no glyph for U+%04X (byte %02Xh); left blank\n", unsigned(code),
                 c);
  }
  if (fallback_face) FT_Done_Face(fallback_face);
  FT_Done_Face(main_face);
  FT_Done_FreeType(library);

  if (!WriteTable(out, glyphs)) {
    std::fprintf(stderr, "fontgen: %s: cannot write\n", out);
    return 1;
  }
  if (preview && !WritePreview(preview, glyphs)) {
    std::fprintf(stderr, "fontgen: %s: cannot write\n", preview);
    return 1;
  }
  return 0;
}
