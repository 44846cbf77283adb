// The displayed picture in RGB, for the window, screenshots, PNG frames and
// the video. Text mode uses the 16 CGA colours of the attribute bytes and
// the 8x16 font; graphics mode the DAC, widened from 6 to 8 bits.
#include "platform/screen.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "platform/pc.h"

static uint8_t Widen(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

static void ComposeText(ScreenImage& out) {
  uint8_t cga[768];
  BuildDefaultPalette(cga);
  out.width = kTextColumns * 8;
  out.height = kTextRows * 16;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int row = 0; row < kTextRows; ++row) {
    for (int col = 0; col < kTextColumns; ++col) {
      uint8_t ch = Pc.text_char[row * kTextColumns + col];
      uint8_t attr = Pc.text_attr[row * kTextColumns + col];
      const uint8_t* fg = cga + (attr & 15) * 3;
      const uint8_t* bg = cga + ((attr >> 4) & 7) * 3;
      for (int y = 0; y < 16; ++y) {
        uint8_t bits = kCp437Font[ch][y];
        uint8_t* p = out.rgb.data() + ((size_t(row) * 16 + y) * out.width + size_t(col) * 8) * 3;
        for (int x = 0; x < 8; ++x, p += 3) {
          const uint8_t* c = (bits & (0x80 >> x)) ? fg : bg;
          p[0] = Widen(c[0]);
          p[1] = Widen(c[1]);
          p[2] = Widen(c[2]);
        }
      }
    }
  }
}

static void ComposeGraphics(ScreenImage& out, int fx, int fy) {
  uint8_t lut[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) lut[i][c] = Widen(Pc.dac[i * 3 + c]);
  out.width = 320 * fx;
  out.height = 200 * fy;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  uint8_t* p = out.rgb.data();
  for (int y = 0; y < 200; ++y) {
    uint8_t* row_start = p;
    for (int x = 0; x < 320; ++x) {
      const uint8_t* c = lut[Pc.video[y * 320 + x]];
      for (int k = 0; k < fx; ++k, p += 3) std::memcpy(p, c, 3);
    }
    size_t row_bytes = size_t(out.width) * 3;
    for (int k = 1; k < fy; ++k, p += row_bytes) std::memcpy(p, row_start, row_bytes);
  }
}

void ComposeScreen(ScreenImage& out) {
  if (Pc.graphics_mode) ComposeGraphics(out, 1, 1);
  else ComposeText(out);
}

void ComposeScreen640(ScreenImage& out) {
  if (Pc.graphics_mode) ComposeGraphics(out, 2, 2);
  else ComposeText(out);
}

void ScaleImage(const ScreenImage& in, int fx, int fy, ScreenImage& out) {
  out.width = in.width * fx;
  out.height = in.height * fy;
  out.rgb.resize(size_t(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* src = in.rgb.data() + size_t(y / fy) * in.width * 3;
    uint8_t* dst = out.rgb.data() + size_t(y) * out.width * 3;
    for (int x = 0; x < out.width; ++x) std::memcpy(dst + x * 3, src + (x / fx) * 3, 3);
  }
}

// ---- PNG ------------------------------------------------------------------

static void PutBig32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

static void PutChunk(std::FILE* f, const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> head;
  PutBig32(head, uint32_t(data.size()));
  head.insert(head.end(), type, type + 4);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));  // zlib: a null buffer resets
  std::vector<uint8_t> tail;
  PutBig32(tail, uint32_t(crc));
  std::fwrite(head.data(), 1, head.size(), f);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fwrite(tail.data(), 1, tail.size(), f);
}

bool WritePng(const char* path, const ScreenImage& image) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(kSignature, 1, 8, f);
  std::vector<uint8_t> ihdr;
  PutBig32(ihdr, uint32_t(image.width));
  PutBig32(ihdr, uint32_t(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  PutChunk(f, "IHDR", ihdr);
  size_t stride = size_t(image.width) * 3;
  std::vector<uint8_t> raw;
  raw.reserve((stride + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), image.rgb.begin() + y * stride, image.rgb.begin() + (y + 1) * stride);
  }
  uLongf packed_size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6);
  packed.resize(packed_size);
  PutChunk(f, "IDAT", packed);
  PutChunk(f, "IEND", {});
  bool ok = std::ferror(f) == 0;
  return std::fclose(f) == 0 && ok;
}
