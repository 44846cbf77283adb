// The end of the virtual host's file outputs: every one named, or none.
#include "platform/virtual/finish_outputs.h"

#include <cerrno>
#include <cstring>

#include "platform/options.h"
#include "platform/pc.h"

bool RunFailed(int code) { return code == kExitCannotCreate || code == kExitCannotFinish || code == 203; }

bool FinishOutputs(OutputFile& frame_log, WavWriter& wav, VideoExport& video, bool keep, bool (*stopped)()) {
  if (!keep) {
    video.abandon();
    frame_log.discard();
    wav.discard();
    return true;
  }
  // A signal removes the unfinished video and keeps the rest, which ends
  // where the run stopped.
  bool video_made = true;
  if (stopped()) video.abandon();
  else video_made = video.finish(stopped);
  if (!video_made && !stopped()) {
    frame_log.discard();
    wav.discard();
    return false;
  }
  if (!frame_log.commit()) {
    HostErrorLine("%s: the finished frame log could not be given its name: %s", Options.frame_log.c_str(),
                  std::strerror(errno));
    frame_log.discard();
    wav.discard();
    return false;
  }
  if (!wav.commit()) {
    wav.discard();
    return false;
  }
  return true;
}
