// The frame log's checksums. A memcmp of 64000 bytes against the last
// frame's costs a fraction of their CRC, and most frames of the demo repeat
// the one before, so each checksum keeps the bytes it summed last.
#include "platform/virtual/checksum.h"

#include <cstring>
#include <vector>

#include "platform/pc.h"

#ifdef DEMO_HAVE_LIBDEFLATE
#include <libdeflate.h>
uint32_t Crc32(const uint8_t* bytes, size_t size) { return libdeflate_crc32(0, bytes, size); }
#else
#include <zlib.h>
uint32_t Crc32(const uint8_t* bytes, size_t size) {
  return uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes), size));
}
#endif

namespace {

struct Remembered {
  std::vector<uint8_t> bytes;  // empty until the first sum
  uint32_t crc = 0;
};

#ifdef __EMSCRIPTEN__
// The page's C library compares byte by byte; 64 bytes at a time the
// compiler compares in vectors, three times as fast.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    uint64_t differ = 0;
    for (size_t k = 0; k < 64; k += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + at + k, 8);
      std::memcpy(&y, b + at + k, 8);
      differ |= x ^ y;
    }
    if (differ) return false;
  }
  return std::memcmp(a + at, b + at, size - at) == 0;
}
#else
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size) == 0; }
#endif

uint32_t Remember(Remembered& last, const uint8_t* bytes, size_t size) {
  if (last.bytes.size() == size && SameBytes(last.bytes.data(), bytes, size)) return last.crc;
  last.bytes.assign(bytes, bytes + size);
  last.crc = Crc32(bytes, size);
  return last.crc;
}

Remembered LastVideo, LastDac, LastText;

}  // namespace

uint32_t VideoChecksum(const uint8_t* video) { return Remember(LastVideo, video, 64000); }
uint32_t DacChecksum(const uint8_t* dac) { return Remember(LastDac, dac, 768); }
uint32_t TextChecksum(const uint8_t* text_char) { return Remember(LastText, text_char, kTextCells); }
