// The tunnel tests' fixtures (tests/test_tunnel*.cpp): seeded bytes, fixture
// pictures, palettes and maps written into the current directory, the DAC
// read and written whole, and literal models of the dimmer and the painter
// to hold the scenes' frames against.
#pragma once

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "scenes/tunnel.h"
#include "support/pcx_fixture.h"

namespace tunnel_fixture {

using Bytes = std::vector<uint8_t>;
using Dac = std::array<uint8_t, 768>;

inline uint32_t fixture_seed = 1;
inline uint8_t NextByte() {
  fixture_seed = fixture_seed * 1103515245u + 12345u;
  return uint8_t(fixture_seed >> 16);
}
inline Bytes RandomBytes(size_t count) {
  Bytes b(count);
  for (auto& v : b) v = NextByte();
  return b;
}

// An 8-bit run-length PCX: every byte of 192 or more goes out as a run of one.
inline Bytes MakePcx(int width, int height, const Bytes& pixels, const Dac& palette_8bit) {
  return pcx_fixture::Picture(width, height, pixels, palette_8bit);
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch directory that is the current directory while the object lives.
struct WorkDir {
  std::filesystem::path path;
  std::filesystem::path previous;
  WorkDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tunnel-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    previous = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~WorkDir() {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(path);
  }
};

// Palette whose 6-bit values span 0..63, with several full components.
inline Dac FixturePalette6() {
  Dac p;
  for (int i = 0; i < 256; ++i) {
    p[i * 3] = uint8_t(i & 63);
    p[i * 3 + 1] = uint8_t(63 - (i & 63));
    p[i * 3 + 2] = uint8_t(i < 128 ? 63 : i / 4);
  }
  return p;
}
inline Dac To8Bit(const Dac& p6) {
  Dac p8;
  for (int i = 0; i < 768; ++i) p8[i] = uint8_t(p6[i] * 4 + (i % 3));  // low bits dropped by /4
  return p8;
}

inline Dac ReadDac() {
  Dac d;
  for (int i = 0; i < 256; ++i) GetColor(int16_t(i), d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
  return d;
}
inline void WriteDac(const Dac& d) {
  for (int i = 0; i < 256; ++i) SetColor(int16_t(i), d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
}

// The dimmer as stated: level/64 of what is on the display, truncated.
inline void ModelDim(Dac& d, int level) {
  for (auto& c : d) c = uint8_t(uint16_t(c * level) / 64);
}

// "" when equal, else where the first difference is: keeps failures short.
template <typename A, typename B>
std::string FirstDifference(const A& got, const B& want, int width) {
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "at (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
             "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    }
  }
  return "";
}

// The painter as stated: rows 1..199 and columns 0..318 from the texture
// through the map's two planes, texel 65535 read as 65534.
inline void ModelRender(uint8_t* f, const uint8_t* t, const uint8_t* cp, const uint8_t* rp, int32_t scroll) {
  for (int y = 1; y <= 199; ++y) {
    for (int x = 0; x <= 318; ++x) {
      int o = y * 320 + x;
      int texel = ((rp[o] + scroll) & 255) * 256 + cp[o];
      f[o] = t[texel == 65535 ? 65534 : texel];
    }
  }
}

struct TunnelData {
  Bytes overlay;  // the 320x200 caption or logo picture
  Bytes texture;  // 256x256, the last texel without storage
  Bytes map;      // the three planes
  Dac palette = FixturePalette6();
};

// A tunnel's overlay picture, texture ("tex.pcx") and map written into the
// current directory under the names given. Captions (or the logo) have holes of colour 0 and reach column 0; the rows
// between them hold a colour that must never appear.
inline TunnelData MakeTunnelData(const char* overlay_name, const char* map_name) {
  TunnelData t;
  t.overlay.assign(64000, 250);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      if (y % 21 < 18) t.overlay[y * 320 + x] = (x + y) % 3 == 0 ? 0 : uint8_t(200 + y / 21);
    }
  }
  t.texture = RandomBytes(65536);
  t.map = RandomBytes(tunnel::kMapFileBytes);
  // One pixel in each map that addresses texel 65535 at the first scroll.
  t.map[50 * 320 + 50] = 255;
  t.map[tunnel::kMapPlaneBytes + 50 * 320 + 50] = 255 - 100;
  WriteFile(overlay_name, MakePcx(320, 200, t.overlay, To8Bit(t.palette)));
  WriteFile("tex.pcx", MakePcx(256, 256, t.texture, To8Bit(t.palette)));
  WriteFile(map_name, t.map);
  t.texture.resize(kTextureBytes);
  return t;
}

}  // namespace tunnel_fixture
