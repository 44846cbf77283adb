// The headless run's own machinery: the frame log's checksums, which answer
// from the last frame's bytes when they repeat.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "platform/virtual/checksum.h"

namespace {

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

// A frame that repeats gives its CRC again; a frame that differs in any one
// byte, first or last, or comes back to an earlier picture, gives the CRC of
// what it holds now, never the remembered one.
TEST(FrameChecksum, FollowsEveryChangeOfTheBytes) {
  std::vector<uint8_t> video(64000), dac(768), text(kTextCells);
  for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 7 + (i >> 8));
  for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(' ' + i % 90);
  struct Step {
    const char* what;
    std::vector<uint8_t>* bytes;
    size_t at;  // the byte changed before the sum; SIZE_MAX for none
  };
  const std::vector<Step> steps = {
      {"first video", &video, SIZE_MAX}, {"video again", &video, SIZE_MAX},
      {"last byte", &video, 63999},      {"first byte", &video, 0},
      {"first dac", &dac, SIZE_MAX},     {"last dac entry", &dac, 767},
      {"dac again", &dac, SIZE_MAX},     {"first text", &text, SIZE_MAX},
      {"last cell", &text, kTextCells - 1}};
  for (const Step& step : steps) {
    if (step.at != SIZE_MAX) (*step.bytes)[step.at] ^= 0x21;
    uint32_t sum = step.bytes == &video ? VideoChecksum(video.data())
                   : step.bytes == &dac ? DacChecksum(dac.data())
                                        : TextChecksum(text.data());
    EXPECT_EQ(sum, ZlibCrc(*step.bytes)) << step.what;
  }
  // Back to the picture summed first: the first byte and the last restored.
  video[0] ^= 0x21;
  video[63999] ^= 0x21;
  EXPECT_EQ(VideoChecksum(video.data()), ZlibCrc(video));
  EXPECT_EQ(Crc32(video.data(), 5), uint32_t(crc32(0, video.data(), 5)));
}

}  // namespace
