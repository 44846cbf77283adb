// A tiny S3M module for the sound kit's tests: one looping square-wave
// sample, `patterns` patterns of 64 rows with a note on every 4th row, speed
// 6, tempo 125 (5292 sample frames a row at 44100 Hz). With `loop_to_row`
// of 0..63 the last row of the last pattern jumps back to order 0 at that
// row (B00 and C on two channels), so a row below it is never heard again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> TinyS3m(int patterns = 2, int loop_to_row = -1) {
  std::vector<uint8_t> f(96, 0);
  auto put16 = [&](size_t at, uint16_t v) {
    if (f.size() < at + 2) f.resize(at + 2);
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  const char title[] = "fixture";
  for (size_t i = 0; i < sizeof title - 1; ++i) f[i] = uint8_t(title[i]);
  f[28] = 0x1A;
  f[29] = 16;
  int orders = patterns + 1 + ((patterns + 1) & 1);
  put16(32, uint16_t(orders));
  put16(34, 1);
  put16(36, uint16_t(patterns));
  put16(40, 0x1320);
  put16(42, 2);
  f[44] = 'S'; f[45] = 'C'; f[46] = 'R'; f[47] = 'M';
  f[48] = 64;   // global volume
  f[49] = 6;    // speed
  f[50] = 125;  // tempo
  f[51] = 0xB0;
  f[53] = 0;    // no pan table
  for (int c = 0; c < 32; ++c) f[64 + c] = c < 4 ? uint8_t(c) : 0xFF;
  for (int i = 0; i < orders; ++i) f.push_back(i < patterns ? uint8_t(i) : 0xFF);
  size_t para_ins = f.size();
  f.resize(f.size() + 2 + 2 * size_t(patterns));
  auto align = [&] { while (f.size() % 16) f.push_back(0); };
  align();
  size_t ins = f.size();
  put16(para_ins, uint16_t(ins / 16));
  f.resize(ins + 80, 0);
  f[ins] = 1;
  const uint32_t length = 64;
  f[ins + 0x10] = uint8_t(length);
  f[ins + 0x14] = 0;
  f[ins + 0x18] = uint8_t(length);
  f[ins + 0x1C] = 48;
  f[ins + 0x1F] = 1;  // loop
  put16(ins + 0x20, 8363);
  f[ins + 0x4C] = 'S'; f[ins + 0x4D] = 'C'; f[ins + 0x4E] = 'R'; f[ins + 0x4F] = 'S';
  for (int p = 0; p < patterns; ++p) {
    align();
    size_t at = f.size();
    put16(para_ins + 2 + 2 * size_t(p), uint16_t(at / 16));
    std::vector<uint8_t> rows;
    for (int r = 0; r < 64; ++r) {
      if (r % 4 == 0) rows.insert(rows.end(), {0x20 | 0, uint8_t(0x40 + (r / 4 + p) % 12), 1});
      if (r == 63 && p == patterns - 1 && loop_to_row >= 0) {
        const int bcd = (loop_to_row / 10) * 16 + loop_to_row % 10;  // the break's row, in decimal digits
        rows.insert(rows.end(), {0x80 | 1, 2, 0x00, 0x80 | 2, 3, uint8_t(bcd)});
      }
      rows.push_back(0);
    }
    put16(at, uint16_t(rows.size() + 2));
    f.insert(f.end(), rows.begin(), rows.end());
  }
  align();
  size_t data = f.size();
  f[ins + 0x0D] = uint8_t((data / 16) >> 16);
  put16(ins + 0x0E, uint16_t(data / 16));
  for (uint32_t i = 0; i < length; ++i) f.push_back(i < length / 2 ? 0xC0 : 0x40);
  return f;
}
