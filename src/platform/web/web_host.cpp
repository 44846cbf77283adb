// The live host in a browser page, with the window's rules:
//   - the waits sleep (through ASYNCIFY, so the page keeps running) to the
//     next 70 Hz deadline; the retrace routine runs once for every retrace
//     that has passed, on the page's one thread, so a throttled background
//     tab keeps to its clock and catches up when it wakes;
//   - every wake presents the screen through the DAC palette on the canvas
//     (text mode in the project's own 8x16 font);
//   - the music is rendered here and queued to an AudioWorklet a little
//     ahead of what it has played (further ahead while the tab is hidden);
//     the heard position is what the worklet has played minus the output's
//     latency. Until a user gesture lets the AudioContext run, the music
//     plays silently in real time, as with no sound card.
// Keys come from the page as PC scan codes; the page keeps F11, Alt+Enter
// and F12 for itself (full screen, screenshots).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/web/web.h"

// ---- The page's side (page/morvademo-page.js, Module.web) ---------------------------------

EM_JS(int, web_next_key, (), { return Module.web.nextKey(); });
EM_JS(int, web_quit_requested, (), { return Module.web.quitRequested() ? 1 : 0; });
EM_JS(void, web_present, (const uint8_t* rgba, int width, int height),
      { Module.web.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, web_status, (int row, int frame_count), { Module.web.status(row, frame_count); });
EM_JS(int, web_hidden, (), { return Module.web.hidden() ? 1 : 0; });
EM_ASYNC_JS(int, web_audio_open, (int rate_hz, int channels, int bits),
            { return await Module.web.audioOpen(rate_hz, channels, bits); });
EM_JS(int, web_audio_running, (), { return Module.web.audioRunning() ? 1 : 0; });
EM_JS(void, web_audio_begin, (), { Module.web.audioBegin(); });
EM_JS(double, web_audio_played, (), { return Module.web.audioPlayed(); });
EM_JS(double, web_audio_latency, (), { return Module.web.audioLatency(); });
EM_JS(void, web_audio_post, (const int16_t* stereo, int frames),
      { Module.web.audioPost(HEAP16.subarray(stereo >> 1, (stereo >> 1) + frames * 2)); });
EM_JS(void, web_audio_stop, (), { Module.web.audioStop(); });
EM_JS(void, web_save_files, (const char* raw, const char* wide),
      { Module.web.saveFiles([UTF8ToString(raw), UTF8ToString(wide)]); });

namespace {

constexpr double kRetraceMs = 1000.0 / 70.0;

// ---- The 70 Hz timeline ------------------------------------------------------------------

double BaseMs = -1;          // time of retrace 0
int64_t Retraces = 0;        // retraces passed since then
void (*Routine)() = nullptr;

double DeadlineMs(int64_t n) { return BaseMs + double(n) * kRetraceMs; }

void SilentStep();
void FeedAudio();

// Runs the retrace routine for every retrace that has passed, then tops up
// the sound.
void CatchUp() {
  double now = emscripten_get_now();
  if (BaseMs < 0) BaseMs = now;
  while (now >= DeadlineMs(Retraces + 1)) {
    ++Retraces;
    if (Routine) Routine();
    SilentStep();
  }
  FeedAudio();
}

// Sleeps until the next retrace or `until_ms`, whichever comes first.
void SleepToRetrace(double until_ms) {
  double wake = std::min(DeadlineMs(Retraces + 1), until_ms);
  double ms = wake - emscripten_get_now();
  emscripten_sleep(ms > 0 ? unsigned(std::ceil(ms)) : 0);
  CatchUp();
}

// ---- Sound -------------------------------------------------------------------------------

AudioRender Render = nullptr;
AudioFormat Format;
enum class Sound { kOff, kSilent, kWorklet } Mode = Sound::kOff;
bool WorkletOpen = false;      // the page has an AudioWorklet for this start
int64_t RenderedFrames = 0;    // by the kit's count, from this start
int64_t WorkletBase = 0;       // rendered when the worklet took over
int64_t SilentStartFrames = 0; // rendered when silent play began
int64_t SilentRetraces = 0;    // retraces since then
int64_t LastHeard = 0;
std::vector<int16_t> Block;

void RenderInto(int frames) {
  Block.resize(size_t(frames) * 2);
  Render(Block.data(), frames);
  RenderedFrames += frames;
}

void StartSilent() {
  Mode = Sound::kSilent;
  SilentStartFrames = RenderedFrames;
  SilentRetraces = 0;
}

// Silent play: the music moves on in real time, one retrace's worth a
// retrace, and nobody hears it.
void SilentStep() {
  if (Mode != Sound::kSilent || !Render) return;
  ++SilentRetraces;
  int64_t due = SilentStartFrames + SilentRetraces * Format.rate_hz / 70;
  int frames = int(std::clamp<int64_t>(due - RenderedFrames, 0, Format.rate_hz / 10));
  if (frames > 0) RenderInto(frames);
}

// The worklet's frames heard so far, on the kit's count.
int64_t WorkletHeard() {
  double heard = web_audio_played() - web_audio_latency();
  return WorkletBase + std::max<int64_t>(0, int64_t(heard));
}

void FeedAudio() {
  if (!Render) return;
  if (Mode == Sound::kSilent && WorkletOpen && web_audio_running()) {
    // A gesture has let the sound start: the worklet plays from here on.
    Mode = Sound::kWorklet;
    WorkletBase = RenderedFrames;
    web_audio_begin();
  }
  if (Mode != Sound::kWorklet) return;
  // Ahead of what is played by a tenth of a second, or by a second and a
  // half while the page is hidden and wakes only once a second.
  int64_t played = WorkletBase + int64_t(web_audio_played());
  int64_t lead = web_hidden() ? Format.rate_hz * 3 / 2 : Format.rate_hz / 10;
  while (RenderedFrames < played + lead) {
    int frames = int(std::min<int64_t>(played + lead - RenderedFrames, 2048));
    RenderInto(frames);
    web_audio_post(Block.data(), frames);
  }
}

bool WebAudioStart(const AudioFormat& format, AudioRender render) {
  Format = format;
  if (Format.rate_hz < 8000 || Format.rate_hz > 96000) Format.rate_hz = 44100;
  Render = render;
  RenderedFrames = 0;
  LastHeard = 0;
  WorkletOpen = format.output >= 0 &&
                web_audio_open(Format.rate_hz, Format.channels == 1 ? 1 : 2, Format.bits == 8 ? 8 : 16);
  // The program resumed from a promise there; it goes on from a timer
  // instead, where a stop that follows at once ends it as any other stop
  // does (from a promise it would be reported as an error of the page).
  emscripten_sleep(0);
  if (format.output >= 0 && !WorkletOpen)
    HostErrorLine("no sound in this browser (Web Audio); the music plays silently");
  if (BaseMs < 0) BaseMs = emscripten_get_now();
  StartSilent();
  FeedAudio();
  return WorkletOpen;
}

void WebAudioStop() {
  if (WorkletOpen) web_audio_stop();
  WorkletOpen = false;
  Render = nullptr;
  Mode = Sound::kOff;
}

int64_t WebHeardFrames() {
  int64_t heard = Mode == Sound::kWorklet ? WorkletHeard() : RenderedFrames;
  heard = std::min(heard, RenderedFrames);
  // Never backwards, so the row the demo follows only moves on.
  if (heard < LastHeard) return LastHeard;
  LastHeard = heard;
  return heard;
}

void NoLock() {}

int WebAudioOutputs(const char** names, int max) {
  if (max < 1) return 0;
  names[0] = "Web Audio (the browser's sound output)";
  return 1;
}

// ---- The screen --------------------------------------------------------------------------

ShownScreen Shown;  // what the canvas shows now
std::vector<uint8_t> Rgba;
ScreenImage Picture;

void Present() {
  web_status(AudioHeardRow(), RegisteredFrameCount());
  if (!ScreenChanged(Shown)) return;
  NoteScreenShown(Shown);
  if (Shown.graphics) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
      auto widen = [](uint8_t v) { return uint32_t((v << 2) | (v >> 4)); };
      // Canvas pixels are bytes R, G, B, A: little-endian A B G R words.
      palette[i] = widen(Pc.dac[i * 3]) | widen(Pc.dac[i * 3 + 1]) << 8 |
                   widen(Pc.dac[i * 3 + 2]) << 16 | 0xFF000000u;
    }
    Rgba.resize(64000 * 4);
    uint32_t* out = reinterpret_cast<uint32_t*>(Rgba.data());
    for (int i = 0; i < 64000; ++i) out[i] = palette[Pc.video[i]];
    web_present(Rgba.data(), 320, 200);
    return;
  }
  ComposeScreen(Picture);
  size_t pixels = size_t(Picture.width) * size_t(Picture.height);
  Rgba.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    Rgba[i * 4] = Picture.rgb[i * 3];
    Rgba[i * 4 + 1] = Picture.rgb[i * 3 + 1];
    Rgba[i * 4 + 2] = Picture.rgb[i * 3 + 2];
    Rgba[i * 4 + 3] = 255;
  }
  web_present(Rgba.data(), Picture.width, Picture.height);
}

// ---- Keys and the page's requests -------------------------------------------------------------

void PumpEvents() {
  if (web_quit_requested()) Halt(0);
  for (int code; (code = web_next_key()) >= 0;) KeyboardQueue(uint8_t(code));
}

// ---- The host's table ---------------------------------------------------------------------

void WebIdle() {
  PumpEvents();
  Present();
  SleepToRetrace(1e300);
}

void WebDelay(uint32_t delay_ms) {
  double end = emscripten_get_now() + delay_ms;
  while (emscripten_get_now() < end) {
    PumpEvents();
    Present();
    SleepToRetrace(end);
  }
}

void WebPace() {
  if (Options.pace_period) WebIdle();
}

void WebStartTimer(void (*routine)()) {
  if (BaseMs < 0) BaseMs = emscripten_get_now();
  Routine = routine;
}

void WebStopTimer() { Routine = nullptr; }

int WebShutdown(int code) {
  WebStopTimer();
  WebAudioStop();
  // The text screen the run leaves (the farewell, or the stop's message)
  // stays on the canvas, as in the window before it closes.
  Shown.must_present = true;
  Present();
  return code;
}

const Host kWebHost = {
    "web",         WebIdle,       WebIdle,         WebDelay,     WebPace,
    WebStartTimer, WebStopTimer,  WebAudioStart,   WebAudioStop, WebHeardFrames,
    NoLock,        NoLock,        WebAudioOutputs, WebShutdown,  true};

// ---- The virtual clock in a page ----------------------------------------------------------

const Host* Virtual = nullptr;
double LastYieldMs = 0;

// A virtual run computes as fast as it can; every 50 ms it lets the page
// draw and answer, which changes nothing in the run itself.
void MaybeYield() {
  double now = emscripten_get_now();
  if (now - LastYieldMs < 50) return;
  emscripten_sleep(0);
  LastYieldMs = emscripten_get_now();
}

void VirtualIdle() {
  Virtual->idle();
  MaybeYield();
}
void VirtualWaitRetrace() {
  Virtual->wait_retrace();
  MaybeYield();
}
void VirtualDelay(uint32_t delay_ms) {
  Virtual->delay_ms(delay_ms);
  MaybeYield();
}
void VirtualPace() {
  Virtual->pace();
  MaybeYield();
}

Host WebVirtualTable;

}  // namespace

// F12, called by the page in its key handler: the screen as it is
// (320x200, text mode 640x400) and at 4:3 (five times as wide and six times
// as tall), handed to the page to save as shot-N.png and shot-N-4x3.png.
extern "C" EMSCRIPTEN_KEEPALIVE int WebScreenshot() {
  static int shots = 0;
  ++shots;
  char raw_path[48], wide_path[48];
  std::snprintf(raw_path, sizeof raw_path, "%s/shot-%04d.png", Options.start_dir.c_str(), shots);
  std::snprintf(wide_path, sizeof wide_path, "%s/shot-%04d-4x3.png", Options.start_dir.c_str(), shots);
  ScreenImage raw, wide;
  ComposeScreen(raw);
  ScaleImage(raw, 5, 6, wide);
  if (!WritePng(raw_path, raw) || !WritePng(wide_path, wide)) {
    HostErrorLine("cannot write the screenshot %s", raw_path);
    return 0;
  }
  web_save_files(raw_path, wide_path);
  return shots;
}

// Called by the page the moment it is hidden: the next wake may be a second
// away, so the sound is topped up to the hidden lead at once.
extern "C" EMSCRIPTEN_KEEPALIVE void WebTopUpSound() { FeedAudio(); }

const Host* WebHost() { return &kWebHost; }

const Host* WebVirtualHost() {
  Virtual = VirtualHost();
  WebVirtualTable = *Virtual;
  WebVirtualTable.name = "virtual";
  WebVirtualTable.idle = VirtualIdle;
  WebVirtualTable.wait_retrace = VirtualWaitRetrace;
  WebVirtualTable.delay_ms = VirtualDelay;
  WebVirtualTable.pace = VirtualPace;
  return &WebVirtualTable;
}
