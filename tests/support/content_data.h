// The generated data files as the content tests (tests/test_content*.cpp)
// read them: whole files from the build's data directory, a PCX decoded the
// way the demo reads it, and the module opened in libopenmpt.
#pragma once

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace content_data {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A data file's bytes and its path.
inline Bytes Data(const std::string& name) { return ReadBytes(std::filesystem::path(DEMO_DATA_DIR) / name); }
inline std::string DataPath(const std::string& name) { return (std::filesystem::path(DEMO_DATA_DIR) / name).string(); }

// A PCX decoded the way the demo reads it: YMax at 10, BytesPerLine at 66,
// run-length data from 128 up to the marker at size - 769, then the
// palette.
struct Pcx {
  int width = 0, height = 0;
  Bytes pixels;
  std::array<uint8_t, 768> palette{};  // 8-bit components as stored
  bool marker = false;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // Brightness of a palette entry, 0..765.
  int Light(int i) const { return palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2]; }
  // Luminance, 0..25500.
  int Luma(int i) const { return 30 * palette[i * 3] + 59 * palette[i * 3 + 1] + 11 * palette[i * 3 + 2]; }
};

inline Pcx DecodePcx(const Bytes& f) {
  Pcx p;
  if (f.size() < 897) return p;
  p.height = int16_t(f[10] | f[11] << 8) + 1;
  p.width = int16_t(f[66] | f[67] << 8);
  p.pixels.assign(size_t(std::max(0, p.width * p.height)), 0);
  size_t at = 128, end = f.size() - 769;
  size_t out = 0;
  while (out < p.pixels.size() && at < end) {
    uint8_t b = f[at++];
    int count = 1;
    if (b >= 192) {
      count = b & 63;
      if (at >= end) break;
      b = f[at++];
    }
    for (int i = 0; i < count && out < p.pixels.size(); ++i) p.pixels[out++] = b;
  }
  p.marker = f[f.size() - 769] == 12;
  std::memcpy(p.palette.data(), &f[f.size() - 768], 768);
  return p;
}

inline Pcx LoadData(const std::string& name) { return DecodePcx(Data(name)); }

// A module loaded by libopenmpt from its bytes; `mod` is null when it does
// not load.
struct Openmpt {
  openmpt_module* mod = nullptr;
  explicit Openmpt(const Bytes& file) {
    mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
  }
  ~Openmpt() {
    if (mod) openmpt_module_destroy(mod);
  }
};

}  // namespace content_data
