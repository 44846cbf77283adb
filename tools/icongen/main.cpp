// The program's desktop icons, made from the demo's own title picture: the
// generated tamr.pcx as the screen showed it (320x200 stretched to 4:3),
// scaled down with area averaging in linear light, on a transparent square
// with softly rounded corners. One picture makes every icon the program
// shows: the desktop's PNGs, the Windows programs' and installer's .ico, and
// the window's own icon, compiled into the live host.
//   icongen TITLE.pcx OUT_DIR SIZE...       OUT_DIR/morvademo-SIZE.png
//   icongen --ico FILE TITLE.pcx SIZE...     one .ico holding those sizes
//   icongen --rgba FILE TITLE.pcx SIZE       a C++ include: the RGBA pixels
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "icongen: %s\n", message.c_str());
  std::exit(1);
}

// An 8-bit PCX as the content generator writes it: run-length encoded
// pixels from offset 128, then marker 12 and a palette of 8-bit components.
struct Picture {
  int width = 0, height = 0;
  Bytes pixels;
  Bytes palette;  // 768 bytes
};

Picture ReadPcx(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot open " + path);
  Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 897 || f[0] != 10 || f[3] != 8 || f[f.size() - 769] != 12) Fail(path + " is not an 8-bit PCX");
  Picture p;
  p.width = (f[8] | f[9] << 8) - (f[4] | f[5] << 8) + 1;
  p.height = (f[10] | f[11] << 8) - (f[6] | f[7] << 8) + 1;
  int line = f[66] | f[67] << 8;
  if (p.width <= 0 || p.height <= 0 || line < p.width) Fail(path + " has a bad size");
  p.pixels.assign(size_t(p.width) * p.height, 0);
  size_t at = 128, end = f.size() - 769;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < line;) {
      if (at >= end) Fail(path + " is cut short");
      uint8_t b = f[at++];
      int n = 1;
      if (b >= 192) {
        n = b & 63;
        if (at >= end) Fail(path + " is cut short");
        b = f[at++];
      }
      for (; n > 0 && x < line; --n, ++x)
        if (x < p.width) p.pixels[size_t(y) * p.width + x] = b;
    }
  }
  p.palette.assign(f.end() - 768, f.end());
  return p;
}

double ToLinear(uint8_t v) {
  double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t ToSrgb(double c) {
  c = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return uint8_t(std::lround(std::fmin(std::fmax(c, 0.0), 1.0) * 255));
}

// Coverage of pixel (x, y) by a square of `size` with corners rounded at
// `radius`, sampled 4x4.
double Coverage(int x, int y, int top, int bottom, int size, double radius) {
  int hits = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
      if (py < top || py > bottom) continue;
      double cx = std::fmin(std::fmax(px, radius), size - radius);
      double cy = std::fmin(std::fmax(py, top + radius), bottom - radius);
      hits += (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
    }
  }
  return hits / 16.0;
}

// RGBA pixels of a size x size icon: the picture fills the width and
// three quarters of the height, centred.
Bytes MakeIcon(const Picture& pic, int size) {
  int shown = (size * 3 + 2) / 4;
  int top = (size - shown) / 2, bottom = top + shown;
  double radius = size / 16.0;
  std::vector<double> linear(768);
  for (int i = 0; i < 768; ++i) linear[i] = ToLinear(pic.palette[i]);
  Bytes rgba(size_t(size) * size * 4, 0);
  for (int y = top; y < bottom; ++y) {
    double y0 = double(y - top) * pic.height / shown, y1 = double(y + 1 - top) * pic.height / shown;
    for (int x = 0; x < size; ++x) {
      double x0 = double(x) * pic.width / size, x1 = double(x + 1) * pic.width / size;
      double sum[3] = {0, 0, 0}, area = 0;
      for (int sy = int(y0); sy < std::ceil(y1) && sy < pic.height; ++sy) {
        double wy = std::fmin(y1, sy + 1.0) - std::fmax(y0, double(sy));
        for (int sx = int(x0); sx < std::ceil(x1) && sx < pic.width; ++sx) {
          double w = wy * (std::fmin(x1, sx + 1.0) - std::fmax(x0, double(sx)));
          const double* c = &linear[pic.pixels[size_t(sy) * pic.width + sx] * 3];
          for (int k = 0; k < 3; ++k) sum[k] += w * c[k];
          area += w;
        }
      }
      uint8_t* out = &rgba[(size_t(y) * size + x) * 4];
      for (int k = 0; k < 3; ++k) out[k] = ToSrgb(sum[k] / area);
      out[3] = uint8_t(std::lround(255 * Coverage(x, y, top, bottom, size, radius)));
    }
  }
  return rgba;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file.flush()) Fail("cannot write " + path);
}

Bytes PngBytes(int size, const Bytes& rgba) {
  Bytes raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + size_t(y) * size * 4, rgba.begin() + size_t(y + 1) * size * 4);
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  Bytes packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 9) != Z_OK) Fail("compression failed");
  packed.resize(packed_size);
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&](Bytes& to, uint32_t v) {
    to.insert(to.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  auto chunk = [&](const char* type, const Bytes& data) {
    be32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
  };
  Bytes ihdr;
  be32(ihdr, uint32_t(size));
  be32(ihdr, uint32_t(size));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  chunk("IHDR", ihdr);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return out;
}

void Le16(Bytes& to, uint32_t v) { to.insert(to.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Le32(Bytes& to, uint32_t v) {
  to.insert(to.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// One image of an .ico as Windows reads it at every version: a 32-bit
// bottom-up DIB (BGRA, its height doubled for the mask) and the 1-bit mask
// of the transparent pixels; 256 px as a PNG, as Windows Vista and later
// store their large icons.
Bytes IcoImage(int size, const Bytes& rgba) {
  if (size >= 256) return PngBytes(size, rgba);
  Bytes dib;
  Le32(dib, 40);
  Le32(dib, uint32_t(size));
  Le32(dib, uint32_t(size * 2));
  Le16(dib, 1);
  Le16(dib, 32);
  for (int i = 0; i < 6; ++i) Le32(dib, 0);  // no compression; sizes and colours unstated
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
      dib.insert(dib.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  size_t mask_row = size_t((size + 31) / 32 * 4);
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(mask_row, 0);
    for (int x = 0; x < size; ++x)
      if (rgba[(size_t(y) * size + x) * 4 + 3] == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  return dib;
}

Bytes IcoFile(const Picture& title, const std::vector<int>& sizes) {
  std::vector<Bytes> images;
  for (int size : sizes) images.push_back(IcoImage(size, MakeIcon(title, size)));
  Bytes ico;
  Le16(ico, 0);
  Le16(ico, 1);  // an icon
  Le16(ico, uint32_t(sizes.size()));
  uint32_t offset = uint32_t(6 + 16 * sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    uint8_t side = sizes[i] >= 256 ? 0 : uint8_t(sizes[i]);  // 0 stands for 256
    ico.insert(ico.end(), {side, side, 0, 0});
    Le16(ico, 1);   // planes
    Le16(ico, 32);  // bits per pixel
    Le32(ico, uint32_t(images[i].size()));
    Le32(ico, offset);
    offset += uint32_t(images[i].size());
  }
  for (const Bytes& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return ico;
}

// The window's icon as an initialiser list the live host compiles in:
// kWindowIconSize and kWindowIconRgba, row by row from the top.
std::string RgbaInclude(const Picture& title, int size) {
  Bytes rgba = MakeIcon(title, size);
  std::string text = "// Made by tools/icongen from the title picture: the window's icon.\n";
  text += "constexpr int kWindowIconSize = " + std::to_string(size) + ";\n";
  text += "constexpr unsigned char kWindowIconRgba[] = {";
  for (size_t i = 0; i < rgba.size(); ++i) {
    text += i % 24 == 0 ? "\n" : " ";
    text += std::to_string(rgba[i]) + ",";
  }
  text += "\n};\n";
  return text;
}

int Size(const char* arg) {
  int size = std::atoi(arg);
  if (size < 16 || size > 1024) Fail(std::string("bad icon size ") + arg);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 4 || ((mode == "--ico" || mode == "--rgba") && argc < 5) || (mode == "--rgba" && argc != 5)) {
    std::fprintf(stderr,
                 "usage: icongen TITLE.pcx OUT_DIR SIZE...\n"
                 "       icongen --ico FILE TITLE.pcx SIZE...\n"
                 "       icongen --rgba FILE TITLE.pcx SIZE\n");
    return 64;
  }
  if (mode == "--ico") {
    std::vector<int> sizes;
    for (int i = 4; i < argc; ++i) sizes.push_back(Size(argv[i]));
    WriteFile(argv[2], IcoFile(ReadPcx(argv[3]), sizes));
    return 0;
  }
  if (mode == "--rgba") {
    std::string text = RgbaInclude(ReadPcx(argv[3]), Size(argv[4]));
    WriteFile(argv[2], Bytes(text.begin(), text.end()));
    return 0;
  }
  Picture title = ReadPcx(argv[1]);
  for (int i = 3; i < argc; ++i) {
    int size = Size(argv[i]);
    WriteFile(std::string(argv[2]) + "/morvademo-" + argv[i] + ".png", PngBytes(size, MakeIcon(title, size)));
  }
  return 0;
}
