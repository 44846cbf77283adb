// The video export: what the virtual host writes for --render. Used by
// virtual/host.cpp only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a video holds: its picture size (640x400 with 5:6 pixels, or square
// pixels at 1600x1200 or 2880x2160), its frame rate (70, the display's own,
// or 60) and its colour (4:2:0, or 4:4:4 for an archive).
struct VideoFormat {
  int width = 640;
  int height = 400;
  int fps = 70;
  bool archive = false;
};

// The frame rate rule: the displayed frames are shown at 70 a second, the
// first at 0 s; the video's frame k, at k / fps s, shows the newest
// displayed frame at or before that moment. Both count from 0.
// How many of the video's frames show displayed frame `displayed` (at 60:
// one, or none for one displayed frame in seven); the video export, per frame.
int VideoFramesShowing(int64_t displayed, int fps);
// The displayed frame that the video's frame `k` shows; the tests.
int64_t DisplayedFrameShownBy(int64_t k, int fps);

// The ffmpeg command line that encodes the frames of standard input into
// `track`, the picture of a video for `path` (.mp4, .mkv or .webm). Called
// by VideoExport::start, and by the tests.
std::vector<std::string> VideoEncoderArguments(const std::string& path, const std::string& track,
                                               const VideoFormat& format);

// A video of the run, encoded as the demo runs by two ffmpeg processes side
// by side: the displayed frames as 640x400 YUV composed from the palette
// (ffmpeg scales them) into the picture track, the sound as 16-bit stereo
// into the sound track; at the end a third copies both into the video.
// Nothing appears under the video's own name until it is whole: the tracks
// and the joined video are written beside it under new names, and the
// joined video is renamed at the end.
class VideoExport {
 public:
  // The names written beside `path` while it is made, unless taken: the
  // unfinished video and its two tracks.
  static std::vector<std::string> TemporaryPaths(const std::string& path);
  // Starts the encoders; false, with a line on standard error, when it cannot.
  bool start(const std::string& path, const VideoFormat& format);
  // The screen as displayed now, one displayed frame.
  void frame();
  // The sound heard during that displayed frame.
  void sound(const int16_t* stereo, int frames);
  // Lets the encoders finish, joins the tracks and renames the video; false
  // when ffmpeg could not write it. Asks `give_up` while ffmpeg works: once
  // it says true (a signal), the video is abandoned and false returned.
  bool finish(bool (*give_up)());
  // Stops ffmpeg and removes the unfinished video and its tracks.
  void abandon();
  bool active() const { return picture_pid_ >= 0; }

 private:
  void close_pipes();
  void remove_temporaries();
  std::string container_path_;  // as given: its ending names the container
  std::string path_;            // the final name (links followed)
  std::string part_path_, picture_path_, sound_path_;  // this run's own files
  VideoFormat format_;
  std::FILE* frames_ = nullptr;  // the picture encoder's standard input
  std::FILE* sound_ = nullptr;   // the sound encoder's
  int picture_pid_ = -1, sound_pid_ = -1;
  int64_t displayed_ = 0;  // displayed frames seen so far
  std::vector<uint8_t> picture_;
  bool failed_ = false;
};
