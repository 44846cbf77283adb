// WAV writing and video export through the ffmpeg program. ffmpeg is
// started with an argument vector (no shell), so no file name can change
// what runs.
#include "platform/capture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

// Writes 16-bit stereo WAV files and makes a video in two passes of ffmpeg. While the run goes on,
// raw frames go down a pipe to a first ffmpeg that encodes a picture-only file, and the samples go
// to a WAV file beside it. At the end the pipe is closed, that ffmpeg is waited for, the WAV
// header gets its real sizes, and a second ffmpeg joins the two into the requested file. Start
// comes before frames and sound, and finish comes last.
extern char** environ;

// ---- WAV --------------------------------------------------------------------

static void PutLe(std::FILE* f, uint32_t v, int bytes) {
  // Lowest byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes goes out as 44 AC
  // 00 00.
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

static void WriteWavHeader(std::FILE* f, uint64_t frames) {
  uint64_t data = frames * 4;
  // The RIFF size is 36 + data, so this cap keeps the sum within 32 bits instead of wrapping on a
  // very long run.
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
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    std::fprintf(stderr, "demo: %s: cannot write the sound file: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  path_ = path;
  frames_ = 0;
  // Holds the header's 44 bytes so that samples start right after it; close() overwrites it with
  // one of the same length.
  WriteWavHeader(file_, 0);
  return true;
}

void WavWriter::write(const int16_t* stereo, int frames) {
  if (!file_) return;
  uint8_t bytes[4096];
  int done = 0;
  while (done < frames) {
    // 1024 frames of 4 bytes fill the buffer exactly; 2500 frames go out as 1024, 1024 and 452.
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
  // fclose stands first so that it runs even after an earlier error; it also flushes, so a full
  // disk may show only here.
  ok = std::fclose(file_) == 0 && ok;
  if (!ok) std::fprintf(stderr, "demo: %s: the sound file could not be written\n", path_.c_str());
  file_ = nullptr;
  return ok;
}

// ---- ffmpeg ---------------------------------------------------------------------

bool ProgramOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    // An empty PATH entry, as in "/usr/bin::/bin", means the current directory.
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(name);
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// Returns the child's process id, or -1. The argv pointers borrow from args, which must stay
// unchanged until the spawn returns. With no stdin_fd the child reads /dev/null, so it can't take
// input from the terminal.
static int Spawn(const std::vector<std::string>& args, int stdin_fd) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    posix_spawn_file_actions_addclose(&actions, stdin_fd);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? int(pid) : -1;
}

static int Wait(int pid) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so it is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal has no exit code; 128 makes it count as a failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

bool VideoExport::start(const std::string& path) {
  path_ = path;
  bool webm = std::string_view(path).ends_with(".webm");
  // For "run.mp4" the intermediates are "run.mp4.video.mkv" and "run.mp4.sound.wav".
  video_path_ = path + (webm ? ".video.webm" : ".video.mkv");
  if (!track_.open(path + ".sound.wav")) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;  // ffmpeg must not hold the write end
  // Without this, writing to an ffmpeg that has exited would kill the whole process; now the write
  // fails and frame() notes it.
  signal(SIGPIPE, SIG_IGN);
  // The 5/6 pixel aspect shows 640x400 as 4:3: 640 x 5/6 is about 533, and 533:400 is 4:3.
  std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "yuv420p", "-s", "640x400", "-r", "70", "-i", "-",
                                   "-vf", "setsar=5/6"};
  if (webm) {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-b:v", "0", "-crf", "30", "-row-mt", "1"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18"});
  }
  args.insert(args.end(), {"-pix_fmt", "yuv420p", video_path_});
  pid_ = Spawn(args, fds[0]);
  // With the parent's read end closed, a write after ffmpeg exits fails instead of blocking on a
  // full pipe.
  close(fds[0]);
  if (pid_ < 0) {
    close(fds[1]);
    std::fprintf(stderr, "demo: the ffmpeg program could not be started\n");
    return false;
  }
  // A large pipe lets ffmpeg take whole frames without a switch per 64 KB.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  pipe_ = fdopen(fds[1], "wb");
  if (pipe_) setvbuf(pipe_, nullptr, _IOFBF, 1 << 20);
  return pipe_ != nullptr;
}

void VideoExport::frame(const std::vector<uint8_t>& yuv640) {
  if (!pipe_ || failed_) return;
  // A failure is kept, so later frames are dropped and finish() reports it. Writes are buffered,
  // so it may show some frames late.
  if (std::fwrite(yuv640.data(), 1, yuv640.size(), pipe_) != yuv640.size()) failed_ = true;
}

void VideoExport::sound(const int16_t* stereo, int frames) { track_.write(stereo, frames); }

bool VideoExport::finish() {
  if (!pipe_) return true;
  // Closing the pipe gives ffmpeg its end of input; waiting for it before this would never end.
  std::fclose(pipe_);
  pipe_ = nullptr;
  int rc = Wait(pid_);
  // Must come before the second ffmpeg, which reads this file and needs its samples flushed and
  // its sizes filled in.
  track_.close();
  std::string sound_path = path_ + ".sound.wav";
  if (rc == 0 && !failed_) {
    bool webm = std::string_view(path_).ends_with(".webm");
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-i", video_path_,
                                     "-i", sound_path, "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    if (webm) args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
    else args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    if (std::string_view(path_).ends_with(".mp4")) args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(path_);
    int mux = Spawn(args, -1);
    rc = mux < 0 ? 1 : Wait(mux);
  }
  if (rc != 0 || failed_) std::fprintf(stderr, "demo: %s: ffmpeg could not write the video\n", path_.c_str());
  // Both intermediates go whether or not the export succeeded.
  std::remove(video_path_.c_str());
  std::remove(sound_path.c_str());
  return rc == 0 && !failed_;
}
