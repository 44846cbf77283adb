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

uint32_t Remember(Remembered& last, const uint8_t* bytes, size_t size) {
  if (last.bytes.size() == size && std::memcmp(last.bytes.data(), bytes, size) == 0) return last.crc;
  last.bytes.assign(bytes, bytes + size);
  last.crc = Crc32(bytes, size);
  return last.crc;
}

Remembered LastVideo, LastDac, LastText;

}  // namespace

uint32_t VideoChecksum(const uint8_t* video) { return Remember(LastVideo, video, 64000); }
uint32_t DacChecksum(const uint8_t* dac) { return Remember(LastDac, dac, 768); }
uint32_t TextChecksum(const uint8_t* text_char) { return Remember(LastText, text_char, kTextCells); }
