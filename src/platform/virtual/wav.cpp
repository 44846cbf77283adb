// The WAV writer: a 44-byte header whose sizes are filled in at close, then
// little-endian 16-bit stereo frames.
#include "platform/virtual/wav.h"

#include <cerrno>
#include <cstring>

#include "platform/os.h"
#include "platform/pc.h"

static void PutLe(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

static void WriteWavHeader(std::FILE* f, uint64_t frames) {
  uint64_t data = frames * 4;
  if (data > 0xFFFFFFFFull - 36) data = 0xFFFFFFFFull - 36;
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

bool WavWriter::open(const std::string& path) {
  file_ = OsOpenFile(path, "wb");
  if (!file_) {
    HostErrorLine("%s: cannot write the sound file: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  path_ = path;
  frames_ = 0;
  WriteWavHeader(file_, 0);
  return true;
}

void WavWriter::write(const int16_t* stereo, int frames) {
  if (!file_) return;
  uint8_t bytes[4096];
  int done = 0;
  while (done < frames) {
    int n = frames - done < 1024 ? frames - done : 1024;
    for (int i = 0; i < n * 2; ++i) {
      uint16_t s = uint16_t(stereo[done * 2 + i]);
      bytes[i * 2] = uint8_t(s & 0xFF);
      bytes[i * 2 + 1] = uint8_t(s >> 8);
    }
    std::fwrite(bytes, 1, size_t(n) * 4, file_);
    done += n;
  }
  frames_ += uint64_t(frames);
}

bool WavWriter::close() {
  if (!file_) return true;
  bool ok = std::ferror(file_) == 0;
  std::fseek(file_, 0, SEEK_SET);
  WriteWavHeader(file_, frames_);
  ok = std::fclose(file_) == 0 && ok;
  if (!ok) HostErrorLine("%s: the sound file could not be written", path_.c_str());
  file_ = nullptr;
  return ok;
}

