// The PNG writer: 8-bit RGB, one IDAT chunk deflated by zlib. Writes the
// virtual host's --png-frames and the live host's screenshots.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/machine.h"
#include "platform/screen.h"
#include "platform/virtual/output_file.h"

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
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fwrite(tail.data(), 1, tail.size(), f);
}

bool WritePng(const char* path, const ScreenImage& image) {
  // Whole or absent: written beside its name, which it takes when whole.
  OutputFile out;
  if (!out.open(path)) return false;
  std::FILE* f = out.stream();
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
  if (compress2(packed.data(), &packed_size, raw.data(), uLong(raw.size()), 6) == Z_MEM_ERROR)
    RunError(203, "", "out of memory");
  packed.resize(packed_size);
  PutChunk(f, "IDAT", packed);
  PutChunk(f, "IEND", {});
  return out.finish();
}
