// The video export through the ffmpeg program: raw frames down a pipe while
// the demo runs, then the sound track muxed in. ffmpeg is started with an
// argument vector (no shell), so no file name can change what runs.
#include "platform/virtual/video_export.h"

#include <cstdio>
#include <string_view>

#include "platform/os.h"
#include "platform/pc.h"

static bool Webm(std::string_view path) { return path.ends_with(".webm"); }

std::vector<std::string> VideoExport::TemporaryPaths(const std::string& path) {
  return {path + ".part", path + ".sound.wav", path + (Webm(path) ? ".video.webm" : ".video.mkv")};
}

bool VideoExport::start(const std::string& path) {
  path_ = path;
  std::vector<std::string> temporary = TemporaryPaths(path);
  part_path_ = temporary[0];
  sound_path_ = temporary[1];
  video_path_ = temporary[2];
  if (!track_.open(sound_path_)) return false;
  bool webm = Webm(path);
  std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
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
    track_.close();
    remove_temporaries();
    return false;
  }
  return pipe_ != nullptr;
}

void VideoExport::frame(const std::vector<uint8_t>& yuv640) {
  if (!pipe_ || failed_) return;
  if (!OsChildWrite(pipe_, yuv640.data(), yuv640.size())) failed_ = true;
}

void VideoExport::sound(const int16_t* stereo, int frames) { track_.write(stereo, frames); }

void VideoExport::remove_temporaries() {
  for (const std::string& p : TemporaryPaths(path_)) OsRemoveFile(p);
}

void VideoExport::abandon() {
  if (pipe_) {
    OsChildClose(pipe_);
    pipe_ = nullptr;
    OsWait(pid_, [] { return true; });
  }
  track_.close();
  remove_temporaries();
}

bool VideoExport::finish(bool (*give_up)()) {
  if (!pipe_) return true;
  if (!OsChildClose(pipe_)) failed_ = true;
  pipe_ = nullptr;
  int rc = OsWait(pid_, give_up);
  bool track_written = track_.close();
  if (rc == 0 && !failed_ && track_written) {
    std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-nostdin", "-y", "-i", video_path_,
                                     "-i", sound_path_, "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    if (Webm(path_)) args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k", "-f", "webm"});
    else if (std::string_view(path_).ends_with(".mp4"))
      args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    else args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-f", "matroska"});
    args.push_back(part_path_);
    int mux = OsSpawn(args, nullptr);
    rc = mux < 0 ? 1 : OsWait(mux, give_up);
  }
  bool ok = rc == 0 && !failed_ && track_written;
  if (ok && !OsRenameFile(part_path_, path_)) {
    HostErrorLine("%s: the finished video could not be given its name", path_.c_str());
    ok = false;
  } else if (!ok && rc != -1) {
    HostErrorLine("%s: ffmpeg could not write the video; nothing was left under that name", path_.c_str());
  }
  remove_temporaries();
  return ok;
}
