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
// is muxed in. Nothing appears under the video's own name until it is
// whole: the tracks and the muxed file are written beside it under the
// names TemporaryPaths gives, and the muxed file is renamed at the end.
class VideoExport {
 public:
  // The files written beside `path` while it is made: the unfinished video
  // (path.part), its sound track and its picture track.
  static std::vector<std::string> TemporaryPaths(const std::string& path);
  bool start(const std::string& path);
  void frame(const std::vector<uint8_t>& yuv640);
  void sound(const int16_t* stereo, int frames);
  // Muxes and renames the video; false when ffmpeg could not write it. Asks
  // `give_up` while ffmpeg works: once it says true (a signal), the video
  // is abandoned and false returned.
  bool finish(bool (*give_up)());
  // Stops ffmpeg and removes every file of the unfinished video.
  void abandon();
  bool active() const { return pipe_ != nullptr; }

 private:
  void remove_temporaries();
  std::string path_, part_path_, sound_path_, video_path_;
  std::FILE* pipe_ = nullptr;
  int pid_ = -1;  // ffmpeg while it encodes
  WavWriter track_;
  bool failed_ = false;
};
