// The WAV writer: 44100 Hz 16-bit stereo PCM, used by the virtual host for
// --wav and by the video export for the sound track it muxes in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// 44100 Hz 16-bit stereo PCM; the header's sizes are filled in at close.
class WavWriter {
 public:
  bool open(const std::string& path);
  void write(const int16_t* stereo, int frames);
  // False when the file could not be written in full.
  bool close();
  bool active() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t frames_ = 0;
};

