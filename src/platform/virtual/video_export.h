// The video export: what the virtual host writes for --render. Used by
// virtual/host.cpp only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/virtual/wav.h"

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
  int pid_ = -1;  // ffmpeg while it encodes
  WavWriter track_;
  bool failed_ = false;
};

