// The WAV writer: a 44-byte header whose sizes are filled in at the end,
// then little-endian 16-bit stereo frames.
#include "platform/virtual/wav.h"

#include <cerrno>
#include <cstring>

#include "platform/os.h"
#include "platform/pc.h"

static void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

static void WriteWavHeader(std::FILE* f, uint64_t data) {
  std::fwrite("RIFF", 1, 4, f);
  PutLe(f, uint32_t(36 + data), 4);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutLe(f, 16, 4);
  PutLe(f, 1, 2);          // PCM
  PutLe(f, 2, 2);          // stereo
  PutLe(f, 44100, 4);
  PutLe(f, 44100 * 4, 4);  // bytes a second
  PutLe(f, 4, 2);          // bytes a frame
  PutLe(f, 16, 2);
  std::fwrite("data", 1, 4, f);
  PutLe(f, uint32_t(data), 4);
}

bool WavWriter::open(const std::string& path, uint64_t largest_data) {
  if (!file_.open(path)) {
    if (!OsStopRequested()) HostErrorLine("%s: cannot write the sound file: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  path_ = path;
  frames_ = 0;
  largest_frames_ = (largest_data < kLargestData ? largest_data : kLargestData) / 4;
  full_ = false;
  streamed_ = !OsSeekable(file_.stream());
  // A file takes the sound in writes of 256 KB rather than 4 KB; a pipe or a
  // device gets it as it comes.
  if (!streamed_) {
    buffer_.resize(size_t(1) << 18);
    std::setvbuf(file_.stream(), buffer_.data(), _IOFBF, buffer_.size());
  }
  if (streamed_)
    HostErrorLine("%s: not a file that can be rewound; the WAV is streamed, its header giving the "
                  "largest sizes",
                  path.c_str());
  WriteWavHeader(file_.stream(), streamed_ ? kLargestData : 0);
  return true;
}

void WavWriter::write(const int16_t* stereo, int frames) {
  if (!file_.active()) return;
  uint64_t room = largest_frames_ - frames_;
  if (uint64_t(frames) > room) {
    if (!full_)
      HostErrorLine("%s: the WAV reached the largest size its header can state (%llu bytes of samples); "
                    "the sound after that is not in it",
                    path_.c_str(), static_cast<unsigned long long>(largest_frames_ * 4));
    full_ = true;
    frames = int(room);
  }
  uint8_t bytes[4096];
  int done = 0;
  while (done < frames) {
    int n = frames - done < 1024 ? frames - done : 1024;
    for (int i = 0; i < n * 2; ++i) {
      uint16_t s = uint16_t(stereo[done * 2 + i]);
      bytes[i * 2] = uint8_t(s & 0xFF);
      bytes[i * 2 + 1] = uint8_t(s >> 8);
    }
    std::fwrite(bytes, 1, size_t(n) * 4, file_.stream());
    done += n;
  }
  frames_ += uint64_t(frames);
}

bool WavWriter::end() {
  if (!file_.active()) return true;
  std::FILE* f = file_.stream();
  bool ok = std::ferror(f) == 0;
  // The header counts the frames in the file (a signal stops the run
  // between two blocks, so every block written is whole).
  if (ok && !streamed_) {
    ok = std::fseek(f, 0, SEEK_SET) == 0;
    WriteWavHeader(f, frames_ * 4);
  }
  ok = file_.close() && ok;
  // A stream a stop cut off (its reader stopped reading) is said by the stop's line.
  if (!ok && !(streamed_ && OsStopRequested())) HostErrorLine("%s: the sound file could not be written", path_.c_str());
  return ok;
}

bool WavWriter::commit() {
  if (file_.commit()) return true;
  HostErrorLine("%s: the finished sound file could not be given its name: %s", path_.c_str(), std::strerror(errno));
  return false;
}

void WavWriter::discard() { file_.discard(); }

bool WavWriter::close() {
  bool ok = end() && commit();
  if (!ok) discard();
  return ok;
}
