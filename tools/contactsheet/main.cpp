// Contact sheet of the generated data: every picture and texture at its own
// size with its palette, the tunnel maps painted with their textures and
// the light table shown through its palette, as one PNG.
//   contactsheet DATA_DIR OUT.png
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common.h"
#include "lettering.h"

namespace {

using gen::Bytes;

// A file that cannot be opened comes back as empty bytes, not an error, so the callers judge
// failure by size.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Rgb8 {
  uint8_t r, g, b;
};

// An RGB canvas.
struct Canvas {
  int w, h;
  std::vector<Rgb8> px;
  Canvas(int w_, int h_, Rgb8 fill) : w(w_), h(h_), px(size_t(w_) * h_, fill) {}
  void Put(int x, int y, Rgb8 c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
};

// A PCX as the demo reads it.
struct Indexed {
  int w = 0, h = 0;
  Bytes pixels;
  std::vector<Rgb8> pal = std::vector<Rgb8>(256, {0, 0, 0});
};

// Returns a picture with w of 0 when the file cannot hold the 128-byte header plus the 769 bytes
// of palette marker and palette (897 in all). The width is the bytes-per-line field, so an
// odd-width picture padded to an even line shows its padding column. Pixels that the data does not
// reach stay 0.
Indexed ReadPcx(const std::string& path) {
  Bytes f = ReadAll(path);
  Indexed p;
  if (f.size() < 897) return p;
  p.h = int16_t(f[10] | f[11] << 8) + 1;
  p.w = int16_t(f[66] | f[67] << 8);
  p.pixels.assign(size_t(p.w) * p.h, 0);
  size_t at = 128, end = f.size() - 769, out = 0;
  while (out < p.pixels.size() && at < end) {
    uint8_t b = f[at++];
    int n = 1;
    // The top two bits mark a run, the low six its length: 0xC5 0x07 gives five pixels of colour
    // 7. Bytes below 192 are single pixels.
    if (b >= 192) {
      n = b & 63;
      if (at >= end) break;
      b = f[at++];
    }
    // The second test cuts a run that would overshoot the picture.
    for (int i = 0; i < n && out < p.pixels.size(); ++i) p.pixels[out++] = b;
  }
  for (int i = 0; i < 256; ++i) p.pal[i] = {f[f.size() - 768 + i * 3], f[f.size() - 767 + i * 3], f[f.size() - 766 + i * 3]};
  return p;
}

std::vector<Rgb8> SixBitPalette(const Bytes& pal) {
  std::vector<Rgb8> out(256);
  // Copying the top bits into the low ones stretches 0..63 over the full byte range: 63 becomes
  // 252 | 3 = 255, 32 becomes 128 | 2 = 130.
  auto up = [](uint8_t v) { return uint8_t(v << 2 | v >> 4); };
  for (int i = 0; i < 256 && size_t(i * 3 + 2) < pal.size(); ++i) out[i] = {up(pal[i * 3]), up(pal[i * 3 + 1]), up(pal[i * 3 + 2])};
  return out;
}

// Blends each pixel towards a pale yellow by the text's coverage: at 0.5 a red of 36 becomes 133.
// Unlike Put, this clamps to the right and bottom edges, so x and y must not be negative.
void Label(Canvas& c, int x, int y, const std::string& text) {
  gen::Field f = gen::RenderText(text, gen::Face::kSansBold, 12, 0, 0);
  for (int j = 0; j < f.height; ++j) {
    for (int i = 0; i < f.width; ++i) {
      double a = f.At(i, j);
      if (a <= 0) continue;
      Rgb8& p = c.px[size_t(std::min(c.h - 1, y + j)) * c.w + std::min(c.w - 1, x + i)];
      p = {uint8_t(p.r + (230 - p.r) * a), uint8_t(p.g + (230 - p.g) * a), uint8_t(p.b + (210 - p.b) * a)};
    }
  }
}

void Blit(Canvas& c, int x0, int y0, int w, int h, const Bytes& pixels, const std::vector<Rgb8>& pal) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) c.Put(x0 + x, y0 + y, pal[pixels[size_t(y) * w + x]]);
}

// Draws 16 by 16 swatches of 4 pixels each, 64 pixels square; entry 35 starts at column 12, row 8
// of the grid.
void PaletteGrid(Canvas& c, int x0, int y0, const std::vector<Rgb8>& pal) {
  for (int i = 0; i < 256; ++i)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) c.Put(x0 + (i % 16) * 4 + x, y0 + (i / 16) * 4 + y, pal[i]);
}

void WritePng(const std::string& path, const Canvas& c) {
  Bytes raw;
  for (int y = 0; y < c.h; ++y) {
    // PNG wants a filter type byte ahead of each row; 0 leaves the row unfiltered.
    raw.push_back(0);
    for (int x = 0; x < c.w; ++x) {
      const Rgb8& p = c.px[size_t(y) * c.w + x];
      raw.insert(raw.end(), {p.r, p.g, p.b});
    }
  }
  // compress2 takes the buffer's capacity in packed_size and leaves the real length there, hence
  // the resize after it.
  uLongf packed_size = compressBound(uLong(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9);
  packed.resize(packed_size);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const Bytes& data) {
    uint32_t n = uint32_t(data.size());
    out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    // The checksum covers the type and the data but not the length, which is why both are gathered
    // in body first.
    uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  };
  // Width and height are big-endian; 8 and 2 mean eight bits per channel in plain RGB, and the
  // zeros choose the standard compression and filtering without interlace.
  Bytes ihdr = {uint8_t(c.w >> 24), uint8_t(c.w >> 16), uint8_t(c.w >> 8), uint8_t(c.w),
                uint8_t(c.h >> 24), uint8_t(c.h >> 16), uint8_t(c.h >> 8), uint8_t(c.h), 8, 2, 0, 0, 0};
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  gen::WriteFile(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contactsheet DATA_DIR OUT.png\n");
    return 64;
  }
  const std::string dir = argv[1];
  struct Item {
    std::string title;
    int w, h;
    Bytes pixels;
    std::vector<Rgb8> pal;
  };
  std::vector<Item> items;
  const char* pictures[] = {"pullot1.pcx", "pullot2.pcx", "pullot3.pcx", "tamr.pcx",   "dqmorva1.pcx", "dqmorva2.pcx",
                            "maski.pcx",   "texti2.pcx",  "vegs.pcx",    "texti.pcx",  "bleh.pcx",     "donutenv.pcx",
                            "donutpoh.pcx", "hsofk.pcx",  "tex1.pcx",    "tex2.pcx",   "tex3.pcx",     "greet.pcx"};
  for (const char* name : pictures) {
    Indexed p = ReadPcx(dir + "/" + name);
    if (p.w == 0) {
      std::fprintf(stderr, "contactsheet: cannot read %s\n", name);
      return 1;
    }
    items.push_back({name, p.w, p.h, p.pixels, p.pal});
  }
  // The tunnels as the first frame paints them (texture row scrolled by 100).
  const char* tunnels[2][2] = {{"tunnel01.raw", "vegs.pcx"}, {"tunnel02.raw", "bleh.pcx"}};
  for (const auto& t : tunnels) {
    Bytes map = ReadAll(dir + "/" + t[0]);
    Indexed tex = ReadPcx(dir + "/" + t[1]);
    // The row plane starts at 65535, right after the column plane. The texture must be 256 wide
    // because the index below multiplies the row by 256.
    if (map.size() < 3 * 65535 || tex.w != 256) return 1;
    Bytes frame(64000, 0);
    for (int o = 320; o < 64000; ++o) {
      if (o % 320 == 319) continue;
      // The mask wraps the scrolled row: a map value of 200 plus 100 gives row 44. The first line
      // and the last column are skipped and keep colour 0.
      frame[o] = tex.pixels[size_t((map[65535 + o] + 100) & 255) * 256 + map[o]];
    }
    items.push_back({std::string(t[0]) + " with " + t[1], 320, 200, frame, tex.pal});
  }
  // The light table: rows are colours, columns light levels.
  Bytes table = ReadAll(dir + "/light.out"), pal = ReadAll(dir + "/light.pal");
  // A short or missing table is filled out with index 0, so Blit has its full 256 by 256 pixels.
  table.resize(65536, 0);
  items.push_back({"light.out through light.pal", 256, 256, table, SixBitPalette(pal)});

  // A cell holds a picture up to 320 by 256, its palette grid 8 pixels to the right, and the label
  // in the 18 pixels above. Anything larger would run into its neighbours.
  const int cell_w = 320 + 8 + 64 + 16, cell_h = 256 + 22, columns = 4;
  // Rounds up, so a part-filled last row still gets its space: 21 items take 6 rows.
  const int rows = int(items.size() + columns - 1) / columns;
  Canvas c(columns * cell_w + 8, rows * cell_h + 8, {36, 36, 44});
  for (size_t i = 0; i < items.size(); ++i) {
    int x = 8 + int(i % columns) * cell_w, y = 8 + int(i / columns) * cell_h;
    const Item& it = items[i];
    Label(c, x, y, it.title + "  " + std::to_string(it.w) + "x" + std::to_string(it.h));
    Blit(c, x, y + 18, it.w, it.h, it.pixels, it.pal);
    PaletteGrid(c, x + 328, y + 18, it.pal);
  }
  WritePng(argv[2], c);
  return 0;
}
