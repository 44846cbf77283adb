// The PCX writer shared by the tests, the fuzz runs and the seed maker: small
// pictures in the 8-bit run-length form the demo's loaders read (a 128-byte
// header, the coded pixels, the marker byte and a 768-byte palette).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace pcx_fixture {

using Bytes = std::vector<uint8_t>;
// Red, green, blue of each of the 256 colours, as the file holds them.
using Palette = std::array<uint8_t, 768>;

// How pixels are coded.
enum class Coding {
  kRuns,     // equal neighbours in a row as runs of up to 63; a lone pixel below C0h as itself
  kLiteral,  // every pixel alone: a C1h count before those of C0h and up
  kPairs,    // every pixel a run of one, two bytes each
};

// The pixels of rows `width` long, coded.
Bytes Encode(const Bytes& pixels, int width, Coding coding = Coding::kRuns);

// A file from already coded data: YMax and BytesPerLine as given (the
// loaders read nothing else of the header; XMax is BytesPerLine - 1), the
// data as it stands, then `marker` and the palette.
Bytes File(int16_t y_max, int16_t bytes_per_line, const Bytes& data, const Palette& palette,
           uint8_t marker = 12);

// A width x height picture, coded.
Bytes Picture(int width, int height, const Bytes& pixels, const Palette& palette,
              Coding coding = Coding::kLiteral);

// The palette whose colour i is colour(i, component) for component 0, 1, 2.
template <typename Colour>
Palette MakePalette(Colour colour) {
  Palette palette{};
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) palette[i * 3 + c] = uint8_t(colour(i, c));
  return palette;
}

// Writes bytes to path; a file that cannot be written stops the process.
void Write(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace pcx_fixture
