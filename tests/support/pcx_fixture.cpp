/*
 * Builds picture files in memory and saves them: Picture codes raw pixels through Encode and
 * passes them to File, which lays out header, data, marker and palette. File checks nothing, so
 * its header may disagree with the data.
 */
#include "support/pcx_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pcx_fixture {

Bytes Encode(const Bytes& pixels, int width, Coding coding) {
  Bytes out;
  const size_t row = width > 0 ? size_t(width) : pixels.size();
  for (size_t i = 0; i < pixels.size();) {
    size_t run = 1;
    if (coding == Coding::kRuns) {
      // A run stops at its row's end: with rows of 4, i = 6 gives 8, leaving room for two pixels.
      const size_t row_end = (i / row + 1) * row;
      while (i + run < row_end && i + run < pixels.size() && pixels[i + run] == pixels[i] &&
             run < 63)
        ++run;
    }
    // A count byte has both top bits set, so a lone C5h goes out as C1h C5h; three 07h become C3h
    // 07h.
    if (coding == Coding::kPairs || run > 1 || pixels[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(pixels[i]);
    i += run;
  }
  return out;
}

Bytes File(int16_t y_max, int16_t bytes_per_line, const Bytes& data, const Palette& palette,
           uint8_t marker) {
  Bytes file(128 + data.size() + 1 + palette.size(), 0);
  auto put16 = [&file](size_t at, int value) {
    file[at] = uint8_t(value);
    file[at + 1] = uint8_t(value >> 8);
  };
  file[0] = 10;  // maker
  file[1] = 5;   // version
  file[2] = 1;   // run-length coded
  file[3] = 8;   // bits per pixel
  put16(8, bytes_per_line - 1);  // XMax
  put16(10, y_max);
  file[65] = 1;  // planes
  put16(66, bytes_per_line);
  auto at = std::copy(data.begin(), data.end(), file.begin() + 128);
  *at++ = marker;
  std::copy(palette.begin(), palette.end(), at);
  return file;
}

Bytes Picture(int width, int height, const Bytes& pixels, const Palette& palette, Coding coding) {
  return File(int16_t(height - 1), int16_t(width), Encode(pixels, width, coding), palette);
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Buffered bytes may fail to reach the disk until fclose, so its result counts as well.
  if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
      std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace pcx_fixture
