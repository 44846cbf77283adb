// What the tests of a whole scene under the virtual clock share: a data
// directory of fixtures with the tiny module, palettes told apart by a key,
// the frame log's CRC-32s of what a test expects, and the frames at which
// the log changes. Used by tests/test_title.cpp, test_wobble.cpp and the
// tunnel and torus runs.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "demo_run.h"
#include "s3m_fixture.h"
#include "support/pcx_fixture.h"

namespace scene_frames {

// `root`/data, made, with the tiny module as the demo's music; the test adds
// the scene's pictures.
inline std::filesystem::path FixtureData(const std::filesystem::path& root) {
  const std::filesystem::path data = root / "data";
  std::filesystem::create_directories(data);
  pcx_fixture::Write(data / "tamrisko.s3m", TinyS3m());
  return data;
}

// A palette of its own for each key: red i * 4 + key * 50, green
// i * 2 + key * 30, blue 255 - i (each taken modulo 256).
inline pcx_fixture::Palette KeyedPalette(int key) {
  return pcx_fixture::MakePalette(
      [key](int i, int c) { return c == 0 ? i * 4 + key * 50 : c == 1 ? i * 2 + key * 30 : 255 - i; });
}

// A CRC-32 as the frame log writes it: eight lower-case hex digits.
inline std::string LogCrc(const uint8_t* bytes, size_t count) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc32(0, bytes, uInt(count)));
  return text;
}
inline std::string LogCrc(const std::vector<uint8_t>& bytes) { return LogCrc(bytes.data(), bytes.size()); }
inline std::string LogCrc(const std::string& bytes) {
  return LogCrc(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The frame log's DAC column for a picture's palette once loaded: its
// 8-bit components in display units.
inline std::string DacCrc(const pcx_fixture::Palette& palette) {
  uint8_t dac[768];
  for (int i = 0; i < 768; ++i) dac[i] = palette[i] / 4;
  return LogCrc(dac, 768);
}

// The R in [from, to] at which the video (or the DAC) differs from frame R - 1.
inline std::set<long> Changes(const std::vector<FrameLogLine>& frames, long from, long to, bool dac) {
  std::set<long> at;
  for (long r = from; r <= to; ++r) {
    if (dac ? frames[r].dac != frames[r - 1].dac : frames[r].video != frames[r - 1].video) at.insert(r);
  }
  return at;
}

// from, from + step, ... up to `to`.
inline std::set<long> Span(long from, long to, long step = 1) {
  std::set<long> s;
  for (long r = from; r <= to; r += step) s.insert(r);
  return s;
}

}  // namespace scene_frames
