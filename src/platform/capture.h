// What the virtual clock writes: the music as a WAV file and the run as a
// video encoded by the ffmpeg program. Used by virtual_host.cpp only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen.h"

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

// A video of the run: raw 640x400 YUV 4:2:0 frames at 70 fps piped to
// ffmpeg, which encodes them while the demo runs; at the end the sound track
// is muxed in.
class VideoExport {
 public:
  bool start(const std::string& path);
  void frame(const std::vector<uint8_t>& yuv640);
  void sound(const int16_t* stereo, int frames);
  // False when ffmpeg could not write the video.
  bool finish();
  bool active() const { return pipe_ != nullptr; }

 private:
  std::string path_, video_path_;
  std::FILE* pipe_ = nullptr;
  int pid_ = -1;
  WavWriter track_;
  bool failed_ = false;
};

// True when the named program is found on PATH.
bool ProgramOnPath(const char* name);
