// The virtual clock: no window, no audio device. Time is counted in
// displayed frames R and moves only when the demo waits. One retrace step:
//   1. R := R + 1
//   2. if the music is playing, it renders 630 stereo frames (1/70 s)
//   3. if the retrace timer runs, its routine is called once
//   4. displayed frame R is captured (frame log, PNG frames, video)
// So a run is a pure function of the data files, the seed and the options.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/jump.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/virtual/video_export.h"
#include "platform/virtual/wav.h"

static constexpr int kFramesPerRetrace = 630;  // 44100 / 70

static int64_t R = 0;
static int64_t FirstCaptured = -1;  // the first displayed frame written out
static void (*TimerRoutine)() = nullptr;
static AudioRender Render = nullptr;
static int64_t RenderedFrames = 0;
static std::vector<int16_t> SampleBlock(kFramesPerRetrace * 2);

static std::FILE* FrameLog = nullptr;
static WavWriter Wav;
static VideoExport Video;
static std::set<int64_t> PngFrames;
static ScreenImage Picture;
static std::vector<uint8_t> VideoFrame;

static void UpdateKeyboard() {
  if (!Options.hold_esc) return;
  if (R < Options.hold_esc_from) KeyboardSet(0);
  else if (R <= Options.hold_esc_to) KeyboardSet(kScanEsc);
  else KeyboardSet(0x81);
}

std::string FrameLogText(int64_t r, bool with_row) {
  char row[16] = "-";
  int heard = with_row ? AudioHeardRow() : -1;
  if (heard >= 0) std::snprintf(row, sizeof row, "%d", heard);
  char line[96];
  if (Pc.graphics_mode) {
    uint32_t video = uint32_t(crc32(0, Pc.video, 64000));
    uint32_t dac = uint32_t(crc32(0, Pc.dac, 768));
    std::snprintf(line, sizeof line, "%lld G %d %s %08x %08x", static_cast<long long>(r),
                  RegisteredFrameCount(), row, video, dac);
  } else {
    uint32_t text = uint32_t(crc32(0, Pc.text_char, kTextCells));
    std::snprintf(line, sizeof line, "%lld T %d %s %08x -", static_cast<long long>(r),
                  RegisteredFrameCount(), row, text);
  }
  return line;
}

static void LogLine(int64_t r, bool with_row) {
  if (!FrameLog) return;
  std::string line = FrameLogText(r, with_row);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), FrameLog);
}

static void Capture() {
  LogLine(R, true);
  if (PngFrames.count(R)) {
    ComposeScreen(Picture);
    char name[40];
    std::snprintf(name, sizeof name, "/frame-%lld.png", static_cast<long long>(R));
    std::string path = Options.png_dir;
    path.append(name);
    if (!WritePng(path.c_str(), Picture)) {
      HostErrorLine("%s: cannot write the PNG frame: %s", path.c_str(), std::strerror(errno));
    }
  }
  if (Video.active()) {
    ComposeScreenYuv640(VideoFrame);
    Video.frame(VideoFrame);
  }
}

static void RetraceStep() {
  ++R;
  // A jump (--start) performs the steps before its frame uncaptured: the
  // outputs begin with the frame it lands on, its sound and its R.
  bool captured = !Jumping() || NoteDisplayedFrame(R);
  if (captured && FirstCaptured < 0) FirstCaptured = R;
  if (Render) {
    Render(SampleBlock.data(), kFramesPerRetrace);
    RenderedFrames += kFramesPerRetrace;
    if (captured) Wav.write(SampleBlock.data(), kFramesPerRetrace);
  } else {
    std::fill(SampleBlock.begin(), SampleBlock.end(), int16_t(0));
  }
  // The video's sound track covers every displayed frame, silent before the
  // music starts and after it stops, so picture and sound stay together.
  if (captured && Video.active()) Video.sound(SampleBlock.data(), kFramesPerRetrace);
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
  return true;
}
static void VirtualAudioStop() { Render = nullptr; }
static int64_t VirtualHeardFrames() { return RenderedFrames; }
static void VirtualNoLock() {}
static int VirtualOutputs(const char** names, int max) {
  if (max > 0) names[0] = "Virtual output (44100 Hz, 16-bit stereo)";
  return max > 0 ? 1 : 0;
}

static int VirtualShutdown(int code) {
  // The screen as the program leaves it: R + 1, nothing advanced.
  LogLine(R + 1, false);
  bool written = true;
  if (FrameLog) {
    written = std::ferror(FrameLog) == 0;
    written = std::fclose(FrameLog) == 0 && written;
    if (!written) HostErrorLine("%s: the frame log could not be written", Options.frame_log.c_str());
    FrameLog = nullptr;
  }
  written = Wav.close() && written;
  written = Video.finish() && written;
  if (Jumping())
    HostErrorLine("the run ended at %02lld:%02lld, before the moment --start asks for",
                  static_cast<long long>(R / 70 / 60), static_cast<long long>(R / 70 % 60));
  for (int64_t frame : PngFrames) {
    if (frame > R || FirstCaptured < 0)
      HostErrorLine("frame %lld was not written: the run shows %lld frames",
                    static_cast<long long>(frame), static_cast<long long>(R));
    else if (frame < FirstCaptured)
      HostErrorLine("frame %lld was not written: --start begins at frame %lld",
                    static_cast<long long>(frame), static_cast<long long>(FirstCaptured));
  }
  // A run whose outputs are incomplete must not look like a success.
  return code == 0 && !written ? 74 : code;
}

static const Host kVirtualHost = {
    "virtual",          VirtualIdle,        VirtualWaitRetrace, VirtualDelay,
    VirtualPace,        VirtualStartTimer,  VirtualStopTimer,   VirtualAudioStart,
    VirtualAudioStop,   VirtualHeardFrames, VirtualNoLock,      VirtualNoLock,
    VirtualOutputs,     VirtualShutdown,    false};

// Opens the outputs the options ask for; 0, or an exit code (with a message)
// when one cannot be opened. Called by main() before the demo starts.
int VirtualHostOpen() {
  if (!Options.png_frames.empty()) {
    std::string error = OsMakeDirectories(Options.png_dir);
    if (!error.empty()) {
      HostErrorLine("%s: cannot make the PNG directory: %s", Options.png_dir.c_str(), error.c_str());
      return 73;
    }
  }
  if (!Options.frame_log.empty()) {
    FrameLog = OsOpenFile(Options.frame_log, "wb");
    if (!FrameLog) {
      HostErrorLine("%s: cannot write the frame log: %s", Options.frame_log.c_str(),
                    std::strerror(errno));
      return 73;
    }
  }
  if (!Options.wav.empty() && !Wav.open(Options.wav)) return 73;
  if (!Options.render.empty()) {
    if (!OsProgramOnPath("ffmpeg")) {
      HostErrorLine("--render needs the ffmpeg program, which is not installed (%s)",
                    OsInstallAdvice("ffmpeg").c_str());
      return 69;
    }
    if (!Video.start(Options.render)) return 73;
  }
  std::string_view list = Options.png_frames;
  while (!list.empty()) {
    size_t comma = list.find(',');
    PngFrames.insert(std::stoll(std::string(list.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  UpdateKeyboard();
  JumpAtStart();
  return 0;
}

const Host* VirtualHost() { return &kVirtualHost; }
