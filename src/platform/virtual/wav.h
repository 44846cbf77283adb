// The WAV writer: 44100 Hz 16-bit stereo PCM, used by the virtual host for
// --wav and by the video export for the sound track it muxes in.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/virtual/output_file.h"

// 44100 Hz 16-bit stereo PCM, written as an OutputFile (beside its name
// until it is whole); the header's sizes are filled in at the end. On a
// pipe, which cannot be rewound, the one header is written at once with the
// largest sizes a WAV can hold, as a stream, and a line says so. The sound
// stops at the largest size a header can state (4294967256 bytes of
// samples, about 6 h 45 min), with a line; full() says so from then on.
class WavWriter {
 public:
  // The most sample bytes a WAV's header can state.
  static constexpr uint64_t kLargestData = (0xFFFFFFFFull - 36) & ~uint64_t(3);
  // Opens the WAV; false (with a line) when it cannot be made. A smaller
  // `largest_data` cuts it earlier (the tests' way to reach the end).
  bool open(const std::string& path, uint64_t largest_data = kLargestData);
  void write(const int16_t* stereo, int frames);
  // Writes the header's sizes and closes the file, still under its
  // temporary name; false (with a line) when it was not written in full.
  bool end();
  // Gives the ended file its name (false, with a line, when it cannot), or
  // removes it.
  bool commit();
  void discard();
  // end() and commit(), or discard() when either fails.
  bool close();
  bool active() const { return file_.active(); }
  bool full() const { return full_; }
  bool streamed() const { return streamed_; }
  // True once a write failed (a full disk): the rest cannot be kept.
  bool failed() const { return file_.active() && std::ferror(file_.stream()) != 0; }

 private:
  std::vector<char> buffer_;  // the file's stdio buffer, so it outlives the file
  OutputFile file_;
  std::string path_;
  uint64_t frames_ = 0, largest_frames_ = 0;
  bool streamed_ = false, full_ = false;
};
