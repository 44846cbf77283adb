// The video export through the ffmpeg program: raw frames down a pipe while
// the demo runs, then the sound track muxed in. ffmpeg is started with an
// argument vector (no shell), so no file name can change what runs.
#include "platform/virtual/video_export.h"

#include <cstdio>
#include <string_view>

#include "platform/os.h"
#include "platform/pc.h"

bool VideoExport::start(const std::string& path) {
  path_ = path;
  bool webm = std::string_view(path).ends_with(".webm");
  video_path_ = path + (webm ? ".video.webm" : ".video.mkv");
  if (!track_.open(path + ".sound.wav")) return false;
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
  pid_ = OsSpawn(args, &pipe_);
  if (pid_ < 0) {
    HostErrorLine("the ffmpeg program could not be started");
    return false;
  }
  return pipe_ != nullptr;
}

void VideoExport::frame(const std::vector<uint8_t>& yuv640) {
  if (!pipe_ || failed_) return;
  if (std::fwrite(yuv640.data(), 1, yuv640.size(), pipe_) != yuv640.size()) failed_ = true;
}

void VideoExport::sound(const int16_t* stereo, int frames) { track_.write(stereo, frames); }

bool VideoExport::finish() {
  if (!pipe_) return true;
  std::fclose(pipe_);
  pipe_ = nullptr;
  int rc = OsWait(pid_);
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
    int mux = OsSpawn(args, nullptr);
    rc = mux < 0 ? 1 : OsWait(mux);
  }
  if (rc != 0 || failed_) HostErrorLine("%s: ffmpeg could not write the video", path_.c_str());
  OsRemoveFile(video_path_);
  OsRemoveFile(sound_path);
  return rc == 0 && !failed_;
}
