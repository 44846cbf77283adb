// File writers: ZSoft PCX (8-bit, RLE, 256-colour palette) and Scream
// Tracker 3 modules.
#pragma once

#include <string>
#include <vector>

#include "common.h"

namespace gen {

// A version 5 PCX: one plane of 8-bit pixels, run-length encoded line by
// line (runs never cross a line), then marker 12 and the 768-byte palette
// in 8-bit components.
Bytes EncodePcx(const Picture& pic);

// A module as the S3M writer lays it out.
struct S3mSample {
  std::string name;      // up to 27 characters
  std::vector<int16_t> data;  // signed 16-bit mono
  bool loop = false;
  uint32_t loop_begin = 0;
  uint32_t loop_end = 0;  // exclusive
  uint8_t volume = 64;
  uint32_t c2spd = 8363;
};

// One cell of a pattern; 0xFF = nothing for note/instrument/volume,
// command 0 = none. Note = octave * 16 + semitone, 0xFE = note cut.
struct S3mCell {
  uint8_t note = 0xFF;
  uint8_t instrument = 0;  // 1-based, 0 none
  uint8_t volume = 0xFF;   // 0..64
  uint8_t command = 0;     // 1 = A ... 26 = Z
  uint8_t info = 0;
};

constexpr int kS3mRows = 64;

struct S3mPattern {
  std::vector<std::array<S3mCell, 32>> rows = std::vector<std::array<S3mCell, 32>>(kS3mRows);
};

struct S3mModule {
  std::string title;
  int channels = 8;  // channels used, 1..16
  uint8_t speed = 6;
  uint8_t tempo = 125;
  uint8_t global_volume = 64;
  uint8_t master_volume = 0xB0;  // stereo, 0x30
  std::vector<uint8_t> pans;     // per channel, 0..15
  std::vector<uint8_t> orders;   // pattern numbers
  std::vector<S3mSample> samples;
  std::vector<S3mPattern> patterns;
};

Bytes EncodeS3m(const S3mModule& mod);

// Note helper: octave 0..7, semitone 0..11.
constexpr uint8_t Note(int octave, int semitone) { return uint8_t(octave * 16 + semitone); }

}  // namespace gen
