// The video export through the ffmpeg program: one process gets the frames
// on its standard input and the sound on a second pipe, and encodes both as
// the demo runs, so the finished run needs no second pass. ffmpeg is started
// with an argument vector (no shell), so no file name can change what runs.
#include "platform/virtual/video_export.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"

// The frames ffmpeg is handed: 640x400 (graphics mode's 320x200 as 2x2
// blocks, so the text screen fits too) in planar YUV, video range: 4:2:0,
// which holds one colour for each graphics pixel, for the 640x400 video;
// 4:4:4 for the larger ones, which ffmpeg scales by nearest neighbour and
// then averages the colour of each 2x2 block itself, and for archives.
static constexpr int kPipeWidth = 640, kPipeHeight = 400;
static constexpr int kPipePixels = kPipeWidth * kPipeHeight;

static bool FullChroma(const VideoFormat& format) { return format.archive || format.width != 640; }
// HD sizes take BT.709's matrix, which players assume there; 640x400 BT.601's.
static bool Bt709(const VideoFormat& format) { return format.width != 640; }

int VideoFramesShowing(int64_t displayed, int fps) {
  // Frame k shows displayed frame floor(70 k / fps); the k that land on
  // `displayed` run from ceil(fps d / 70) up to, not including, ceil(fps (d + 1) / 70).
  auto first_at_or_after = [fps](int64_t d) { return (d * fps + 69) / 70; };
  return int(first_at_or_after(displayed + 1) - first_at_or_after(displayed));
}

int64_t DisplayedFrameShownBy(int64_t k, int fps) { return k * 70 / fps; }

// The samples go as they are in memory, in this machine's byte order.
static constexpr const char* kSamples = std::endian::native == std::endian::little ? "s16le" : "s16be";

static std::string_view Container(std::string_view path) {
  if (path.ends_with(".webm")) return "webm";
  if (path.ends_with(".mp4")) return "mp4";
  return "matroska";
}

std::vector<std::string> VideoEncoderArguments(const std::string& path, const std::string& part,
                                               const VideoFormat& format) {
  const std::string_view container = Container(path);
  const bool webm = container == "webm", square = format.width != 640;
  const char* pixels = format.archive ? "yuv444p" : "yuv420p";
  const std::string size = std::to_string(format.width) + ":" + std::to_string(format.height);
  // The scaling keeps every source pixel sharp: nearest neighbour to whole
  // blocks (5x6 at 1600x1200; 9x11 at 2880x2160, then area averaging down
  // to 2160 lines, as the window's sharp look does), at full colour; then
  // each 2x2 block's colour is averaged for 4:2:0.
  std::string chain;
  if (format.width == 1600) chain = "scale=" + size + ":flags=neighbor,format=yuv444p,";
  if (format.width == 2880) chain = "scale=2880:2200:flags=neighbor,format=yuv444p,scale=" + size + ":flags=area,";
  if (square && !format.archive) chain += "scale=flags=area,format=yuv420p,";
  chain += square ? "setsar=1" : "setsar=5/6";
  const char* matrix = Bt709(format) ? "bt709" : "smpte170m";
  const std::string fps = std::to_string(format.fps);
  std::vector<std::string> args = {
      "ffmpeg", "-loglevel", "error", "-nostdin", "-y",
      // Both inputs are described in full, so ffmpeg reads ahead of neither
      // to learn what it holds (a wait on one pipe while this program waits
      // on the other would never end); and the sound waits in ffmpeg while
      // the encoder's look-ahead holds frames back.
      "-probesize", "32", "-analyzeduration", "0",
      "-f", "rawvideo", "-pix_fmt", FullChroma(format) ? "yuv444p" : "yuv420p", "-s", "640x400", "-r", fps,
      "-i", "pipe:0",
      "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "4096",
      "-f", kSamples, "-ar", "44100", "-ac", "2", "-i", "pipe:3",
      "-map", "0:v", "-map", "1:a", "-vf", chain, "-pix_fmt", pixels,
      "-colorspace", matrix, "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"};
  if (webm) {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                             "-b:v", "0", "-crf", square ? "28" : "30", "-c:a", "libopus", "-b:a", "160k"});
  } else {
    // 640x400 stays as it was: the fastest preset at crf 18. The larger
    // sizes give the colour more of the bits: a source pixel's edge falls
    // inside a pair of chroma samples at every other column, and the
    // palette's saturated colours make those edges what the eye sees.
    if (square)
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-x264-params",
                               "chroma-qp-offset=-6"});
    else
      args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18"});
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  }
  if (container == "mp4") args.insert(args.end(), {"-movflags", "+faststart"});
  args.insert(args.end(), {"-f", std::string(container), part});
  return args;
}

std::vector<std::string> VideoExport::TemporaryPaths(const std::string& path) { return {path + ".part"}; }

bool VideoExport::start(const std::string& path, const VideoFormat& format) {
  path_ = path;
  part_path_ = TemporaryPaths(path)[0];
  format_ = format;
  // The unfinished video's name is made here, new, so that what is removed
  // on failure is only ever this run's own file: a file, directory or link
  // of that name from elsewhere is left alone and the render refused.
  std::FILE* part = OsCreateNewFile(part_path_);
  if (!part) {
    int error = errno;
    if (error == EEXIST)
      HostErrorLine("%s: cannot write the video: %s is in the way (this run did not make it); remove it or "
                    "choose another name",
                    path.c_str(), part_path_.c_str());
    else
      HostErrorLine("%s: cannot write the video: %s", path.c_str(), std::strerror(error));
    return false;
  }
  std::fclose(part);
  pid_ = OsSpawn(VideoEncoderArguments(path, part_path_, format), &frames_, &sound_);
  if (pid_ < 0 || !frames_ || !sound_) {
    HostErrorLine("the ffmpeg program could not be started");
    if (pid_ >= 0) abandon();
    OsRemoveFile(part_path_);
    pid_ = -1;
    return false;
  }
  picture_.resize(size_t(kPipePixels) * 3 / (FullChroma(format) ? 1 : 2));
  return true;
}

// The palette's colours in YUV, video range, by the matrix's two weights.
static void YuvPalette(const IndexedImage& screen, bool bt709, uint8_t yuv[256][3]) {
  const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
  for (int i = 0; i < 256; ++i) {
    double r = screen.palette[i * 3], g = screen.palette[i * 3 + 1], b = screen.palette[i * 3 + 2];
    double luma = kr * r + kg * g + kb * b;
    yuv[i][0] = uint8_t(16.5 + luma * 219 / 255);
    yuv[i][1] = uint8_t(128.5 + (b - luma) / (2 * (1 - kb)) * 224 / 255);
    yuv[i][2] = uint8_t(128.5 + (r - luma) / (2 * (1 - kr)) * 224 / 255);
  }
}

void VideoExport::frame() {
  int copies = VideoFramesShowing(displayed_++, format_.fps);
  if (!active() || failed_ || copies == 0) return;
  IndexedImage screen;
  ComposeScreenIndexed(screen);
  uint8_t yuv[256][3];
  YuvPalette(screen, Bt709(format_), yuv);
  // The index of the pipe's pixel (x, y): graphics pixels are 2x2 blocks.
  const bool doubled = screen.width != kPipeWidth;
  auto index_at = [&](int x, int y) {
    return doubled ? screen.index[size_t(y / 2) * 320 + size_t(x / 2)] : screen.index[size_t(y) * kPipeWidth + size_t(x)];
  };
  const bool full = FullChroma(format_);
  uint8_t* luma = picture_.data();
  uint8_t* cb = luma + kPipePixels;
  uint8_t* cr = cb + (full ? kPipePixels : kPipePixels / 4);
  for (int y = 0; y < kPipeHeight; ++y)
    for (int x = 0; x < kPipeWidth; ++x) {
      const uint8_t* c = yuv[index_at(x, y)];
      luma[y * kPipeWidth + x] = c[0];
      if (full) {
        cb[y * kPipeWidth + x] = c[1];
        cr[y * kPipeWidth + x] = c[2];
      }
    }
  if (!full) {
    // Each 2x2 block's colour, averaged (one graphics pixel's own colour).
    for (int y = 0; y < kPipeHeight / 2; ++y)
      for (int x = 0; x < kPipeWidth / 2; ++x) {
        int u = 2, v = 2;
        for (int d = 0; d < 4; ++d) {
          const uint8_t* c = yuv[index_at(2 * x + (d & 1), 2 * y + (d >> 1))];
          u += c[1];
          v += c[2];
        }
        cb[y * kPipeWidth / 2 + x] = uint8_t(u / 4);
        cr[y * kPipeWidth / 2 + x] = uint8_t(v / 4);
      }
  }
  for (int i = 0; i < copies && !failed_; ++i)
    if (!OsChildWrite(frames_, picture_.data(), picture_.size())) failed_ = true;
}

void VideoExport::sound(const int16_t* stereo, int frames) {
  if (active() && !failed_ && !OsChildWrite(sound_, stereo, size_t(frames) * 4)) failed_ = true;
}

void VideoExport::close_pipes() {
  for (std::FILE** pipe : {&frames_, &sound_}) {
    if (*pipe && !OsChildClose(*pipe)) failed_ = true;
    *pipe = nullptr;
  }
}

void VideoExport::abandon() {
  if (!active()) return;
  // ffmpeg goes first: a pipe it no longer reads could not be flushed, and
  // closing it then fails at once instead of waiting.
  OsWait(pid_, [] { return true; });
  pid_ = -1;
  close_pipes();
  OsRemoveFile(part_path_);
}

bool VideoExport::finish(bool (*give_up)()) {
  if (!active()) return true;
  close_pipes();
  int rc = OsWait(pid_, give_up);
  pid_ = -1;
  bool ok = rc == 0 && !failed_;
  if (ok && !OsRenameFile(part_path_, path_)) {
    HostErrorLine("%s: the finished video could not be given its name", path_.c_str());
    ok = false;
  } else if (!ok && rc != -1) {
    HostErrorLine("%s: ffmpeg could not write the video; nothing was left under that name", path_.c_str());
  }
  if (!ok) OsRemoveFile(part_path_);
  return ok;
}
