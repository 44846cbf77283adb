// The virtual clock: no window, no audio device. Time is counted in
// displayed frames R and moves only when the demo waits. One retrace step:
//   1. R := R + 1
//   2. if the music is playing, it renders 630 stereo frames (1/70 s)
//   3. if the retrace timer runs, its routine is called once
//   4. displayed frame R is captured (frame log, PNG frames, video)
// So a run is a pure function of the data files, the seed and the options.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/jump.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/virtual/finish_outputs.h"
#include "platform/virtual/output_file.h"
#include "platform/virtual/checksum.h"
#include "platform/virtual/frame_log_line.h"
#include "platform/virtual/mix_ahead.h"
#include "platform/virtual/video_export.h"
#include "platform/virtual/wav.h"

static constexpr int kFramesPerRetrace = kMixSliceFrames;  // 44100 / 70

static int64_t R = 0;
static int64_t FirstCaptured = -1;  // the first displayed frame written out
static void (*TimerRoutine)() = nullptr;
static AudioRender Render = nullptr;
static int64_t RenderedFrames = 0;
static const std::array<int16_t, kFramesPerRetrace * 2> Silence{};  // no allocation before main()

static OutputFile FrameLogFile;
static std::FILE* FrameLog = nullptr;  // FrameLogFile's stream while it is open
static WavWriter Wav;
static VideoExport Video;
static std::set<int64_t> PngFrames;
static bool PngFailed = false;
static IndexedImage Picture;

// A signal's exit code (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 141 SIGPIPE),
// stored by the handler; the run stops at the next retrace step.
static std::atomic<int> Interrupted{0};
static bool StopAnnounced = false;

static void OnInterrupt(int exit_code) {
  int none = 0;
  Interrupted.compare_exchange_strong(none, exit_code);
}

static bool InterruptPending() { return Interrupted.load() != 0; }

// The one line about a stop by a signal: where the outputs end.
static void AnnounceInterrupt(int code) {
  if (StopAnnounced) return;
  StopAnnounced = true;
  std::string what;
  bool log = !Options.frame_log.empty(), wav = !Options.wav.empty();
  if (log && wav) what = "; the frame log and the WAV end there";
  else if (log) what = "; the frame log ends there";
  else if (wav) what = "; the WAV ends there";
  if (!Options.render.empty()) what += "; the unfinished video was removed";
  HostErrorLine("stopped by %s at displayed frame %lld%s", OsInterruptName(code), static_cast<long long>(R),
                what.c_str());
}

static void UpdateKeyboard() {
  if (!Options.hold_esc) return;
  if (R < Options.hold_esc_from) KeyboardSet(0);
  else if (R <= Options.hold_esc_to) KeyboardSet(kScanEsc);
  else KeyboardSet(0x81);
}

static void LogLine(int64_t r, bool with_row) {
  if (!FrameLog) return;
  char line[96];
  char* end = FrameLogLine(line, r, with_row);
  *end++ = '\n';
  std::fwrite(line, 1, size_t(end - line), FrameLog);
}

// An output file that failed to take a write (a full disk, the file size
// limit, a pipe's reader gone with SIGPIPE ignored) stops the run with 74:
// nothing after it could be kept. Its line comes as the outputs end.
static void StopIfAnOutputFailed() {
  if (InterruptPending()) return;  // the signal's stop says where the outputs end
  if ((FrameLog && std::ferror(FrameLog)) || Wav.failed()) Halt(kExitCannotFinish);
}

static void Capture() {
  LogLine(R, true);
  StopIfAnOutputFailed();
  if (PngFrames.count(R)) {
    ComposeScreenIndexed(Picture);
    char name[40];
    std::snprintf(name, sizeof name, "/frame-%lld.png", static_cast<long long>(R));
    std::string path = Options.png_dir;
    path.append(name);
    // Written beside its name and renamed when whole. A frame that cannot
    // be written (a full disk) stops the run: the next would fail the same.
    if (!WriteIndexedPng(path.c_str(), Picture)) {
      HostErrorLine("%s: cannot write the PNG frame: %s; the run stops there", path.c_str(), std::strerror(errno));
      PngFailed = true;
      Halt(kExitCannotFinish);
    }
  }
  if (Video.active()) Video.frame();
}

// The bound in displayed frames (--max-seconds, 70 a second).
static int64_t BoundFrames() { return Options.max_seconds * 70; }

static void RetraceStep() {
  if (int code = Interrupted.load()) {
    AnnounceInterrupt(code);
    Halt(code);
  }
  if (R >= BoundFrames()) {
    // A run that would never end (a module that never comes back to a
    // pattern start keeps the torus scene waiting) must not grow its
    // outputs for ever.
    HostErrorLine("the run reached --max-seconds %lld (%lld displayed frames) before the demo ended; "
                  "its outputs end there",
                  static_cast<long long>(Options.max_seconds), static_cast<long long>(R));
    Halt(kExitBoundReached);
  }
  ++R;
  // A jump (--start) performs the steps before its frame uncaptured: the
  // outputs begin with the frame it lands on, its sound and its R.
  bool captured = !Jumping() || NoteDisplayedFrame(R);
  if (captured && FirstCaptured < 0) FirstCaptured = R;
  const int16_t* block = Silence.data();  // while no music plays
  if (Render) {
    block = MixAheadNext();
    RenderedFrames += kFramesPerRetrace;
    if (captured) Wav.write(block, kFramesPerRetrace);
  }
  // The video's sound track covers every displayed frame, silent before the
  // music starts and after it stops, so picture and sound stay together.
  if (captured && Video.active()) Video.sound(block, kFramesPerRetrace);
  if (TimerRoutine) TimerRoutine();
  UpdateKeyboard();
  if (captured) Capture();
}

static void VirtualIdle() { RetraceStep(); }
static void VirtualWaitRetrace() { RetraceStep(); }

static void VirtualDelay(uint32_t delay_ms) {
  uint64_t steps = (uint64_t(delay_ms) * 70 + 999) / 1000;
  for (uint64_t i = 0; i < steps; ++i) RetraceStep();
}

static void VirtualPace() {
  if (Options.pace_period) RetraceStep();
}

static void VirtualStartTimer(void (*routine)()) { TimerRoutine = routine; }
static void VirtualStopTimer() { TimerRoutine = nullptr; }

static bool VirtualAudioStart(const AudioFormat&, AudioRender render) {
  Render = render;
  MixAheadStart(render);
  return true;
}
static void VirtualAudioStop() {
  MixAheadStop();
  Render = nullptr;
}
static int64_t VirtualHeardFrames() { return RenderedFrames; }
static void VirtualNoLock() {}
static int VirtualOutputs(const char** names, int max) {
  if (max > 0) names[0] = "Virtual output (44100 Hz, 16-bit stereo)";
  return max > 0 ? 1 : 0;
}

static int VirtualShutdown(int code) {
  MixAheadStop();  // nothing may mix on while the program ends
  // The screen as the program leaves it: R + 1, nothing advanced.
  LogLine(R + 1, false);
  // After a signal the outputs' own failures are no news: the line about the
  // signal says where they end.
  bool quiet = InterruptPending();
  bool written = true;
  if (FrameLog) {
    // A pipe's reader that stopped reading is why a signal came: no failure.
    bool streamed = FrameLogFile.streamed();
    FrameLog = nullptr;
    written = FrameLogFile.close() || (quiet && streamed);
    if (!written && !quiet) HostErrorLine("%s: the frame log could not be written", Options.frame_log.c_str());
  }
  written = (Wav.end() || (quiet && Wav.streamed())) && written && !PngFailed;
  written = FinishOutputs(FrameLogFile, Wav, Video, written && !RunFailed(code), InterruptPending) && written;
  SayStartNotReached(R);
  // Frames asked for past the end, or before the frame --start begins at, are
  // no failure, only named, in one line each.
  std::vector<int64_t> past, before;
  for (int64_t frame : PngFrames) {
    if (frame > R || FirstCaptured < 0)
      past.push_back(frame);
    else if (frame < FirstCaptured)
      before.push_back(frame);
  }
  auto name_unwritten = [](const std::vector<int64_t>& frames, const std::string& why) {
    if (frames.size() == 1) {
      HostErrorLine("frame %lld was not written: %s", static_cast<long long>(frames[0]), why.c_str());
    } else if (!frames.empty()) {
      std::string named;
      for (size_t i = 0; i < frames.size() && i < 5; ++i) named += (i ? ", " : "") + std::to_string(frames[i]);
      if (frames.size() > 5) named += " and " + std::to_string(frames.size() - 5) + " more";
      HostErrorLine("%llu frames were not written (%s): %s", static_cast<unsigned long long>(frames.size()),
                    named.c_str(), why.c_str());
    }
  };
  if (!RunFailed(code)) {  // a failed run's line said why it ended
    name_unwritten(past, "the run shows " + std::to_string(R) + " frames");
    name_unwritten(before, "--start begins at frame " + std::to_string(FirstCaptured));
  }
  OsCatchInterrupts(nullptr);
  if (int signal_code = Interrupted.load()) {
    AnnounceInterrupt(signal_code);
    return signal_code;
  }
  // A run whose outputs are incomplete must not look like a success.
  return code == 0 && (!written || Wav.full()) ? kExitCannotFinish : code;
}

static const Host kVirtualHost = {
    "virtual",          VirtualIdle,        VirtualWaitRetrace, VirtualDelay,
    VirtualPace,        VirtualStartTimer,  VirtualStopTimer,   VirtualAudioStart,
    VirtualAudioStop,   VirtualHeardFrames, VirtualNoLock,      VirtualNoLock,
    VirtualOutputs,     VirtualShutdown,    false};

static std::vector<std::string> DataFiles;  // KeepOutputsOffDataFiles

void KeepOutputsOffDataFiles(const char* const* names, int count) { DataFiles.assign(names, names + count); }

// Two outputs on one file would overwrite each other: each output, the
// video's temporary files and every PNG frame asked for must be a file of
// its own. Checked before anything is written.
static int RefuseSharedFiles() {
  struct Output {
    std::string option, path;
  };
  std::vector<Output> outputs;
  if (!Options.frame_log.empty()) outputs.push_back({"--frame-log", Options.frame_log});
  if (!Options.wav.empty()) outputs.push_back({"--wav", Options.wav});
  if (!Options.render.empty()) {
    outputs.push_back({"--render", Options.render});
    for (const std::string& temporary : VideoExport::TemporaryPaths(Options.render))
      outputs.push_back({"the temporary file of --render", temporary});
  }
  if (!PngFrames.empty()) outputs.push_back({"--png-dir", Options.png_dir});
  for (int64_t frame : PngFrames) {
    std::string path = Options.png_dir + "/frame-" + std::to_string(frame) + ".png";
    outputs.push_back({"--png-frames", path});
    outputs.push_back({"the temporary file of --png-frames", path + ".part"});
  }
  // On Windows "aux.wav" or "sub\com1.log" is the device in every folder:
  // the output would vanish into it with no word.
  for (const Output& output : outputs) {
    if (OsNamesReservedDevice(output.path)) {
      HostErrorLine("%s names a device of Windows, not a file (%s); give the output another name",
                    output.option.c_str(), output.path.c_str());
      return kExitBadOption;
    }
  }
  std::map<std::string, size_t> seen;  // identity -> the first output with it
  for (size_t b = 0; b < outputs.size(); ++b) {
    std::string identity = OsFileIdentity(outputs[b].path);
    if (identity.empty()) continue;  // the null device and its kind
    auto [first, fresh] = seen.emplace(identity, b);
    if (!fresh) {
      HostErrorLine("%s and %s name one file (%s); give each output its own",
                    outputs[first->second].option.c_str(), outputs[b].option.c_str(), outputs[b].path.c_str());
      return kExitBadOption;
    }
  }
  // An output on a data file would destroy it before the run reads it.
  for (const std::string& name : DataFiles) {
    std::string identity = OsFileIdentity(name);
    auto found = identity.empty() ? seen.end() : seen.find(identity);
    if (found != seen.end()) {
      HostErrorLine("%s names the data file %s, which the run reads; give the output another file",
                    outputs[found->second].option.c_str(), outputs[found->second].path.c_str());
      return kExitBadOption;
    }
  }
  // Standard error as an output: the messages would land inside it.
  std::string standard_error = OsStandardErrorIdentity();
  auto on_error = standard_error.empty() ? seen.end() : seen.find(standard_error);
  if (on_error != seen.end()) {
    HostErrorLine("%s names the file standard error goes to (%s), where the program's messages would land "
                  "inside it; give the output another file, or standard error another place",
                  outputs[on_error->second].option.c_str(), outputs[on_error->second].path.c_str());
    return kExitBadOption;
  }
  // Standard output as an output: the console text goes to standard error.
  std::string standard_output = OsStandardOutputIdentity();
  if (!standard_output.empty() && seen.count(standard_output)) ConsoleEchoToStandardError();
  return 0;
}

// Opens the outputs the options ask for; 0, or an exit code (with a message)
// when one cannot be opened. Called by main() before the demo starts.
int VirtualHostOpen() {
  std::string_view list = Options.png_frames;
  while (!list.empty()) {
    size_t comma = list.find(',');
    PngFrames.insert(std::stoll(std::string(list.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (int refused = RefuseSharedFiles()) return refused;
  OsFailWritesPastTheSizeLimit();
  if (!Options.render.empty() && !OsProgramOnPath("ffmpeg")) {
    HostErrorLine("--render needs the ffmpeg program, which is not installed (%s)",
                  OsInstallAdvice("ffmpeg").c_str());
    return kExitUnavailable;
  }
  // The video is given its name only when it is finished: a name that can
  // never be given is refused now, not after the whole render.
  if (!Options.render.empty() && OsIsDirectory(Options.render)) {
    HostErrorLine("%s: cannot write the video: it is a directory", Options.render.c_str());
    return kExitCannotCreate;
  }
  if (!Options.png_frames.empty()) {
    std::string error = OsMakeDirectories(Options.png_dir);
    if (!error.empty()) {
      HostErrorLine("%s: cannot make the PNG directory: %s", Options.png_dir.c_str(), error.c_str());
      return kExitCannotCreate;
    }
  }
  // From here on a signal ends the run in order: a FIFO waited for gives
  // up, and what was opened goes again.
  OsCatchInterrupts(OnInterrupt);
  // An output that cannot be opened stops the run before it starts, and
  // the outputs opened before it go again: no old file is touched.
  auto give_up = [] {
    FrameLog = nullptr;
    FrameLogFile.discard();
    Wav.discard();
    if (int code = Interrupted.load()) {
      HostErrorLine("stopped by %s before the run began; no output was written", OsInterruptName(code));
      return code;
    }
    return kExitCannotCreate;
  };
  if (!Options.frame_log.empty()) {
    if (!FrameLogFile.open(Options.frame_log)) {
      if (!InterruptPending())
        HostErrorLine("%s: cannot write the frame log: %s", Options.frame_log.c_str(), std::strerror(errno));
      return give_up();
    }
    FrameLog = FrameLogFile.stream();
  }
  if (!Options.wav.empty() && !Wav.open(Options.wav)) return give_up();
  const VideoFormat video = {Options.video_width, Options.video_height, Options.video_fps, Options.video_archive};
  if (!Options.render.empty() && !Video.start(Options.render, video)) return give_up();
  if (InterruptPending()) return give_up();
  // The samples go only to the WAV and the video's sound track.
  AudioNoOneListens(Options.wav.empty() && Options.render.empty());
  UpdateKeyboard();
  JumpAtStart();
  return 0;
}

const Host* VirtualHost() { return &kVirtualHost; }
