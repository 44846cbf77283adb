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
//   - the watching keys are the window's: Space or Pause pauses the timeline
//     and the music together; PageDown or N jumps to the next scene's first
//     picture; PageUp or B starts the page again at the scene on screen (or
//     the one before); + and - set the volume, M mutes. A jump (these keys,
//     ?start=, ?scenes=) is the virtual clock's retrace steps with nothing
//     presented or slept, the page let in every 50 ms; on the frame it lands
//     on, the 70 Hz timeline starts afresh from now and the worklet plays
//     the music from there.
// Keys come from the page as PC scan codes, the watching keys as their own
// codes; the page keeps F11, Alt+Enter and F12 for itself (full screen,
// screenshots).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/jump.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/watching.h"
#include "platform/web/web.h"

// ---- The page's side (page/morvademo-page.js, Module.web) ---------------------------------

EM_JS(int, web_next_key, (), { return Module.web.nextKey(); });
EM_JS(int, web_quit_requested, (), { return Module.web.quitRequested() ? 1 : 0; });
EM_JS(void, web_present, (const uint8_t* rgba, int width, int height),
      { Module.web.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, web_status, (int row, int frame_count, double demo_frames),
      { Module.web.status(row, frame_count, demo_frames); });
EM_JS(void, web_title, (const char* title), { Module.web.title(UTF8ToString(title)); });
EM_JS(void, web_keys_hint, (const char* hint), { Module.web.keysHint(UTF8ToString(hint)); });
EM_JS(void, web_host_log, (const char* line), { Module.web.hostLog(UTF8ToString(line)); });
EM_JS(int, web_kept, (int* values, int count), {
  const kept = Module.web.kept();
  if (!Array.isArray(kept) || kept.length !== count) return 0;
  for (let i = 0; i < count; ++i) HEAP32[(values >> 2) + i] = kept[i] | 0;
  return 1;
});
EM_JS(void, web_restart, (const char* scene, const int* kept, int count), {
  Module.web.restart(UTF8ToString(scene), Array.from(HEAP32.subarray(kept >> 2, (kept >> 2) + count)));
});
EM_JS(int, web_hidden, (), { return Module.web.hidden() ? 1 : 0; });
EM_ASYNC_JS(int, web_audio_open, (int rate_hz, int channels, int bits),
            { return await Module.web.audioOpen(rate_hz, channels, bits); });
EM_JS(int, web_audio_running, (), { return Module.web.audioRunning() ? 1 : 0; });
EM_JS(void, web_audio_begin, (), { Module.web.audioBegin(); });
EM_JS(void, web_audio_hold, (int held), { Module.web.audioHold(held !== 0); });
EM_JS(void, web_audio_gain, (double gain), { Module.web.audioGain(gain); });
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
// The demo's time in displayed frames R: retraces passed, not counting the
// set-up dialogue or a pause; a jump's steps while it jumps.
int64_t DemoFrames = 0;

double DeadlineMs(int64_t n) { return BaseMs + double(n) * kRetraceMs; }

void SilentStep();
void FeedAudio();
void RebaseSilent();

// Runs the retrace routine for every retrace that has passed, then tops up
// the sound.
void CatchUp() {
  double now = emscripten_get_now();
  if (BaseMs < 0) BaseMs = now;
  while (now >= DeadlineMs(Retraces + 1)) {
    ++Retraces;
    if (Routine) Routine();
    if (!SetupDialogueOnScreen.load()) ++DemoFrames;
    SilentStep();
  }
  FeedAudio();
}

// After a pause or a jump the next retrace is a whole frame from now, and
// the silent music keeps time from where it stands.
void RebaseTimeline() {
  BaseMs = emscripten_get_now();
  Retraces = 0;
  RebaseSilent();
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
AudioFormat Chosen;            // as the set-up dialogue chose it, kept by back
enum class Sound { kOff, kSilent, kWorklet } Mode = Sound::kOff;
bool WorkletOpen = false;      // the page has an AudioWorklet for this start
int64_t RenderedFrames = 0;    // by the kit's count, from this start
int64_t WorkletBase = 0;       // rendered when the worklet took over
int64_t SilentStartFrames = 0; // rendered when silent play began
int64_t SilentRetraces = 0;    // retraces since then
int64_t LastHeard = 0;
bool JumpHeld = false;         // a jump's steps run: all rendered counts as heard
bool Paused = false;           // the pause key holds the timeline and the music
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

void RebaseSilent() {
  SilentStartFrames = RenderedFrames;
  SilentRetraces = 0;
}

// A jump's share of the music: rendered and thrown away.
void RenderAndDiscard(int frames) {
  if (Render && frames > 0) RenderInto(frames);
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

// Not while paused, nor from the moment a jump may step: the music a jump
// renders is its own, thrown away, so that it lands where the virtual
// clock's run stands.
void FeedAudio() {
  if (!Render || Paused || JumpHeld || (Jumping() && !SetupDialogueOnScreen.load())) return;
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
  Chosen = format;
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
  web_host_log("sound");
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
  // Paused, the heard position stands; jumping, all that is rendered counts
  // as heard, as under the virtual clock.
  if (Paused && !JumpHeld) return LastHeard;
  int64_t heard = Mode == Sound::kWorklet && !JumpHeld ? WorkletHeard() : RenderedFrames;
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
  web_status(AudioHeardRow(), RegisteredFrameCount(), double(DemoFrames));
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

// ---- The watching keys ---------------------------------------------------------------------

// The page's codes for them, after the scan codes (morvademo-page.js).
enum WatchingKey { kPauseKey = 0x101, kSkipKey, kBackKey, kLouderKey, kSofterKey, kMuteKey };

int VolumeDb = 0;
bool Muted = false;
const SceneSeen* LoggedScene = nullptr;
double LastYieldMs = 0;

void PumpEvents();

// The page's record of the host's events (morvademo.log), the window's
// test log in the same words.
void HostLog(const std::string& line) { web_host_log(line.c_str()); }

std::string Counters() {
  char text[64];
  std::snprintf(text, sizeof text, " %lld %d %lld", static_cast<long long>(DemoFrames),
                RegisteredFrameCount(), static_cast<long long>(WebHeardFrames()));
  return text;
}

void UpdateTitle() {
  static std::string shown;
  std::string title = WatchingTitle(DemoFrames, Paused, VolumeDb, Muted);
  if (title == shown) return;
  shown = title;
  web_title(title.c_str());
}

void ApplyVolume() { web_audio_gain(Muted ? 0.0 : std::pow(10.0, VolumeDb / 20.0)); }

// The frame a jump lands on: the frame as the jump leaves it (the heard
// position still the rendered one) is logged, then the timeline starts
// afresh from now and the worklet drops what it had queued and plays the
// music from here.
void Land() {
  std::string line = FrameLogText(DemoFrames, true);
  if (JumpHeld) {
    JumpHeld = false;
    RebaseTimeline();
    if (Mode == Sound::kWorklet) {
      WorkletBase = RenderedFrames;
      web_audio_begin();
    }
    if (!Paused) web_audio_hold(false);
  }
  UpdateTitle();
  Present();
  HostLog("land " + std::string(SceneOnScreen() ? SceneOnScreen()->name : "-") + " " + line);
}

// When a jump is in progress (and no set-up dialogue shows), performs one
// retrace step of it and returns true: R + 1, the music's share rendered
// and thrown away, the retrace routine once; the page is let in every
// 50 ms and its keys read then.
bool JumpStep() {
  if (!Jumping() || SetupDialogueOnScreen.load()) return false;
  if (!JumpHeld) {
    JumpHeld = true;
    web_audio_hold(true);
    LastYieldMs = emscripten_get_now();
    HostLog("jump " + std::to_string(DemoFrames));
  }
  int64_t r = ++DemoFrames;
  RenderAndDiscard(JumpSamplesOfFrame(r, Format.rate_hz));
  if (Routine) Routine();
  if (emscripten_get_now() - LastYieldMs >= 50) {
    emscripten_sleep(0);
    LastYieldMs = emscripten_get_now();
    PumpEvents();  // may retarget the jump, stop it, restart or end the run
    if (!Jumping()) return true;
  }
  if (LiveJumpLands(r)) Land();
  return true;
}

void StopJump() {
  if (!Jumping()) return;
  EndJump();
  Land();
}

void TogglePause() {
  if (!Paused) {
    Paused = true;
    StopJump();
    web_audio_hold(true);
    HostLog("pause" + Counters());
  } else {
    HostLog("resume" + Counters());
    Paused = false;
    RebaseTimeline();
    if (!JumpHeld) web_audio_hold(false);
  }
  UpdateTitle();
}

void ChangeVolume(int step_db, bool toggle_mute) {
  if (toggle_mute) Muted = !Muted;
  VolumeDb = StepVolumeDb(VolumeDb, step_db);
  ApplyVolume();
  HostLog("volume " + std::to_string(VolumeDb) + (Muted ? " muted" : ""));
  UpdateTitle();
}

void Skip() {
  if (Paused) TogglePause();
  JumpToScene(SkipTargetPlace());
}

// The page's restart: its address again with start=SCENE, the volume and
// the sound chosen kept for the new run; nothing else of this run reaches
// it. The run stands still until the page goes.
void Back() {
  const SceneSeen* target = BackTarget(DemoFrames);
  if (!target) return;  // nothing of the demo shown yet: it is at its start
  int kept[] = {VolumeDb, Muted ? 1 : 0, Chosen.output, Chosen.rate_hz, Chosen.channels, Chosen.bits};
  HostLog("restart --start " + target->name);
  WebAudioStop();
  web_restart(target->name.c_str(), kept, 6);
  for (;;) emscripten_sleep(1000);
}

void WatchingKeyPressed(int key) {
  // The set-up dialogue is answered with its own keys; these wait for the demo.
  if (SetupDialogueOnScreen.load()) return;
  if (key == kPauseKey) TogglePause();
  if (key == kSkipKey) Skip();
  if (key == kBackKey) Back();
  if (key == kLouderKey || key == kSofterKey) ChangeVolume(key == kLouderKey ? kVolumeStepDb : -kVolumeStepDb, false);
  if (key == kMuteKey) ChangeVolume(0, true);
}

// ---- Keys and the page's requests -------------------------------------------------------------

void PumpEvents() {
  if (web_quit_requested()) Halt(0);
  for (int code; (code = web_next_key()) >= 0;) {
    if (code > 0xFF) WatchingKeyPressed(code);
    else KeyboardQueue(uint8_t(code));
  }
}

// Blocks while paused, showing the screen and reading the page's keys;
// returns how long, in milliseconds.
double WaitWhilePaused() {
  if (!Paused) return 0;
  double began = emscripten_get_now();
  while (Paused) {
    Present();
    emscripten_sleep(20);
    PumpEvents();
  }
  return emscripten_get_now() - began;
}

// Notes the scene on screen (its first picture) in the page's record.
void NoteLiveFrame() {
  NoteDisplayedFrame(DemoFrames);
  const SceneSeen* scene = SceneOnScreen();
  if (scene != LoggedScene) {
    LoggedScene = scene;
    if (scene) HostLog("shows " + scene->name + " " + std::to_string(scene->first_frame));
  }
}

// ---- The host's table ---------------------------------------------------------------------

// Every live wait: the keys, the pause, the scene on screen, the title and
// the screen, before it sleeps.
void BeforeSleep() {
  PumpEvents();
  WaitWhilePaused();
  NoteLiveFrame();
  UpdateTitle();
  Present();
}

void WebIdle() {
  if (JumpStep()) return;
  BeforeSleep();
  SleepToRetrace(1e300);
}

// In a jump a delay is ceil(ms x 70 / 1000) retrace steps, as under the
// virtual clock; the part of it after the jump lands is waited live, and a
// pause lengthens it.
void WebDelay(uint32_t delay_ms) {
  int64_t left_us = int64_t(delay_ms) * 1000;
  while (left_us > 0) {
    if (Jumping() && !SetupDialogueOnScreen.load()) {
      left_us = JumpThroughDelay(left_us, JumpStep);
      continue;
    }
    double end = emscripten_get_now() + double(left_us) / 1000.0;
    PumpEvents();
    end += WaitWhilePaused();
    NoteLiveFrame();
    UpdateTitle();
    Present();
    SleepToRetrace(end);
    left_us = int64_t((end - emscripten_get_now()) * 1000.0);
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
  SayStartNotReached(DemoFrames);
  return code;
}

const Host kWebHost = {
    "web",         WebIdle,       WebIdle,         WebDelay,     WebPace,
    WebStartTimer, WebStopTimer,  WebAudioStart,   WebAudioStop, WebHeardFrames,
    NoLock,        NoLock,        WebAudioOutputs, WebShutdown,  true};

// ---- The virtual clock in a page ----------------------------------------------------------

const Host* Virtual = nullptr;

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
  // The screen as it is, paletted with its own colours; the 4:3 one in RGB.
  IndexedImage raw;
  ComposeScreenIndexed(raw);
  ScreenImage picture, wide;
  ComposeScreen(picture);
  ScaleImage(picture, 5, 6, wide);
  if (!WriteIndexedPng(raw_path, raw) || !WritePng(wide_path, wide)) {
    HostErrorLine("cannot write the screenshot %s", raw_path);
    return 0;
  }
  web_save_files(raw_path, wide_path);
  return shots;
}

// Called by the page the moment it is hidden: the next wake may be a second
// away, so the sound is topped up to the hidden lead at once.
extern "C" EMSCRIPTEN_KEEPALIVE void WebTopUpSound() { FeedAudio(); }

// The live host opens: what a restart by the back key kept (the volume and
// the sound chosen), the jump ?start= and ?scenes= ask for, the keys shown.
const Host* WebHost() {
  static bool opened = false;
  if (!opened) {
    opened = true;
    int kept[6];
    if (web_kept(kept, 6)) {
      VolumeDb = StepVolumeDb(kept[0], 0);
      Muted = kept[1] != 0;
      AudioFormat sound;
      sound.output = kept[2];
      sound.rate_hz = kept[3];
      sound.channels = kept[4];
      sound.bits = kept[5];
      KeepSoundChoice(sound);
    }
    ApplyVolume();
    web_keys_hint(kKeysHint);
    JumpAtStart();
    JumpThroughWaits(Options.scenes_given);
  }
  return &kWebHost;
}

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
