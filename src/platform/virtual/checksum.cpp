// The frame log's checksums. A memcmp of 64000 bytes against the last
// frame's costs a fraction of their CRC, and most frames of the demo repeat
// the one before, so each checksum keeps the bytes it summed last.
#include "platform/virtual/checksum.h"

#include <cstring>
#include <vector>

#include "platform/pc.h"

#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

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

#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
// The page's C library compares byte by byte; this compares 64 bytes at a
// time in wasm's 16-byte vectors (1.6 times as fast as in 8-byte words).
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  size_t at = 0;
  for (; at + 64 <= size; at += 64) {
    v128_t differ = wasm_v128_xor(wasm_v128_load(a + at), wasm_v128_load(b + at));
    for (size_t k = 16; k < 64; k += 16) {
      differ = wasm_v128_or(differ, wasm_v128_xor(wasm_v128_load(a + at + k), wasm_v128_load(b + at + k)));
    }
    if (wasm_v128_any_true(differ)) return false;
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
