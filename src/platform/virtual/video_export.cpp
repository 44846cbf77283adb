// The video export through the ffmpeg program: two processes encode the
// picture and the sound side by side as the demo runs, each from a pipe on
// its standard input, and a third joins the two tracks at the end, copying
// them (a fraction of a second). ffmpeg is started with an argument vector
// (no shell), so no file name can change what runs.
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
static const char* const kQuiet[] = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y"};

static std::string_view Container(std::string_view path) {
  if (path.ends_with(".webm")) return "webm";
  if (path.ends_with(".mp4")) return "mp4";
  return "matroska";
}

std::vector<std::string> VideoEncoderArguments(const std::string& path, const std::string& track,
                                               const VideoFormat& format) {
  const bool webm = Container(path) == "webm", square = format.width != 640;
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
  std::vector<std::string> args(std::begin(kQuiet), std::end(kQuiet));
  args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", FullChroma(format) ? "yuv444p" : "yuv420p", "-s", "640x400",
                           "-r", std::to_string(format.fps), "-i", "-", "-vf", chain, "-pix_fmt",
                           format.archive ? "yuv444p" : "yuv420p", "-colorspace", Bt709(format) ? "bt709" : "smpte170m",
                           "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv"});
  if (webm) {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
                             "-b:v", "0", "-crf", square ? "28" : "30"});
  } else if (square) {
    // The larger sizes give the colour more of the bits: a source pixel's
    // edge falls inside a pair of chroma samples at every other column, and
    // the palette's saturated colours make those edges what the eye sees.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-x264-params",
                             "chroma-qp-offset=-6"});
  } else {
    // 640x400 stays as it was: the fastest preset at crf 18.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18"});
  }
  // NUT keeps the frame rate's own time base, so the copy keeps it exact.
  args.insert(args.end(), {"-f", "nut", track});
  return args;
}

// The sound track: the samples of standard input, AAC (Opus for WebM).
static std::vector<std::string> SoundEncoderArguments(const std::string& path, const std::string& track) {
  std::vector<std::string> args(std::begin(kQuiet), std::end(kQuiet));
  args.insert(args.end(), {"-f", kSamples, "-ar", "44100", "-ac", "2", "-i", "-"});
  if (Container(path) == "webm") args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
  else args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
  args.insert(args.end(), {"-f", "nut", track});
  return args;
}

// The two tracks copied into the video's container, written to `part`.
static std::vector<std::string> JoinArguments(const std::string& path, const std::string& picture,
                                              const std::string& sound, const std::string& part) {
  std::vector<std::string> args(std::begin(kQuiet), std::end(kQuiet));
  args.insert(args.end(), {"-i", picture, "-i", sound, "-map", "0:v", "-map", "1:a", "-c", "copy"});
  if (Container(path) == "mp4") args.insert(args.end(), {"-movflags", "+faststart"});
  args.insert(args.end(), {"-f", std::string(Container(path)), part});
  return args;
}

// Makes a new file beside `path` under a name no file had (OsOpenOutput's
// rule) and names it in `made`; false, with errno, when it cannot.
static bool NewFileBeside(const std::string& path, std::string& made, std::string& final_path) {
  std::FILE* f = OsOpenOutput(path, made, final_path);
  if (!f) return false;
  std::fclose(f);
  if (!made.empty()) return true;
  errno = ENODEV;  // a pipe or a device: a video needs a file
  return false;
}

std::vector<std::string> VideoExport::TemporaryPaths(const std::string& path) {
  return {path + ".part", path + ".picture.nut.part", path + ".sound.nut.part"};
}

bool VideoExport::start(const std::string& path, const VideoFormat& format) {
  format_ = format;
  failed_ = false;
  // The unfinished video and its two tracks are made new beside its name by
  // the run itself (FILE.part, FILE.picture.nut.part, FILE.sound.nut.part, or
  // other names when those are taken by files that are not the run's, which
  // are never touched), so that what is removed is only ever the run's own.
  std::string ignored;
  if (!NewFileBeside(path, part_path_, path_) || !NewFileBeside(path + ".picture.nut", picture_path_, ignored) ||
      !NewFileBeside(path + ".sound.nut", sound_path_, ignored)) {
    int error = errno;
    remove_temporaries();
    HostErrorLine("%s: cannot write the video: %s", path.c_str(),
                  error == ENODEV ? "it needs a file, not a pipe or a device" : std::strerror(error));
    return false;
  }
  container_path_ = path;
  picture_pid_ = OsSpawn(VideoEncoderArguments(path, picture_path_, format), &frames_);
  sound_pid_ = picture_pid_ < 0 ? -1 : OsSpawn(SoundEncoderArguments(path, sound_path_), &sound_);
  if (sound_pid_ < 0 || !frames_ || !sound_) {
    HostErrorLine("the ffmpeg program could not be started");
    abandon();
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
  const bool full = FullChroma(format_);
  const int chroma_width = full ? kPipeWidth : kPipeWidth / 2;
  uint8_t* planes[3] = {picture_.data(), picture_.data() + kPipePixels,
                        picture_.data() + kPipePixels + (full ? kPipePixels : kPipePixels / 4)};
  if (screen.width != kPipeWidth) {
    // Graphics: each pixel a 2x2 block, one colour; at 4:2:0 its chroma
    // sample is that colour exactly.
    for (int y = 0; y < 200; ++y) {
      const uint8_t* src = screen.index.data() + y * 320;
      uint8_t* luma = planes[0] + size_t(2 * y) * kPipeWidth;
      for (int x = 0; x < 320; ++x) luma[2 * x] = luma[2 * x + 1] = yuv[src[x]][0];
      std::memcpy(luma + kPipeWidth, luma, kPipeWidth);
      for (int c = 1; c < 3; ++c) {
        uint8_t* row = planes[c] + size_t(full ? 2 * y : y) * chroma_width;
        if (full) {
          for (int x = 0; x < 320; ++x) row[2 * x] = row[2 * x + 1] = yuv[src[x]][c];
          std::memcpy(row + chroma_width, row, chroma_width);
        } else {
          for (int x = 0; x < 320; ++x) row[x] = yuv[src[x]][c];
        }
      }
    }
  } else {
    // Text: every pixel its own; at 4:2:0 each 2x2 block's colour averaged.
    const uint8_t* src = screen.index.data();
    for (int p = 0; p < kPipePixels; ++p) planes[0][p] = yuv[src[p]][0];
    for (int c = 1; c < 3; ++c) {
      if (full) {
        for (int p = 0; p < kPipePixels; ++p) planes[c][p] = yuv[src[p]][c];
        continue;
      }
      for (int y = 0; y < kPipeHeight / 2; ++y)
        for (int x = 0; x < chroma_width; ++x) {
          const uint8_t* top = src + size_t(2 * y) * kPipeWidth + 2 * x;
          int sum = yuv[top[0]][c] + yuv[top[1]][c] + yuv[top[kPipeWidth]][c] + yuv[top[kPipeWidth + 1]][c];
          planes[c][y * chroma_width + x] = uint8_t((sum + 2) / 4);
        }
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

void VideoExport::remove_temporaries() {
  for (std::string* made : {&part_path_, &picture_path_, &sound_path_}) {
    if (!made->empty()) OsRemoveFile(*made);
    made->clear();
  }
}

void VideoExport::abandon() {
  // The encoders go first: a pipe they no longer read could not be flushed,
  // and closing it then fails at once instead of waiting.
  for (int* pid : {&picture_pid_, &sound_pid_}) {
    if (*pid >= 0) OsWait(*pid, [] { return true; });
    *pid = -1;
  }
  close_pipes();
  remove_temporaries();
}

bool VideoExport::finish(bool (*give_up)()) {
  if (!active()) return true;
  close_pipes();
  int picture = OsWait(picture_pid_, give_up);
  picture_pid_ = -1;
  int sound = OsWait(sound_pid_, give_up);
  sound_pid_ = -1;
  int rc = picture == 0 && sound == 0 && !failed_ ? 0 : (picture == -1 || sound == -1 ? -1 : 1);
  if (rc == 0) {
    int join = OsSpawn(JoinArguments(container_path_, picture_path_, sound_path_, part_path_), nullptr);
    rc = join < 0 ? 1 : OsWait(join, give_up);
  }
  bool ok = rc == 0;
  if (ok && !OsRenameFile(part_path_, path_)) {
    HostErrorLine("%s: the finished video could not be given its name", path_.c_str());
    ok = false;
  } else if (!ok && rc != -1) {
    HostErrorLine("%s: ffmpeg could not write the video; nothing was left under that name", path_.c_str());
  }
  if (ok) part_path_.clear();  // it is the video now
  remove_temporaries();
  return ok;
}
