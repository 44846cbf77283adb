// The live host in a browser page, with the window's rules:
//   - the waits sleep (through ASYNCIFY, so the page keeps running) to the
//     next 70 Hz deadline; the retrace routine runs once for every retrace
//     that has passed, on the page's one thread, so a throttled background
//     tab keeps to its clock and catches up when it wakes;
//   - every wait reads the page's keys and controls (input.cpp, controls.cpp)
//     and hands the screen to the page when it changed (screen.cpp);
//   - the music goes to an AudioWorklet (sound.cpp).
// A jump (the watching keys, the position control, ?start=, ?scenes=) is
// the virtual clock's retrace steps with nothing presented or slept, the
// page let in every 50 ms; on the frame it lands on, the 70 Hz timeline
// starts afresh from now and the worklet plays the music from there.
// Every run of the program in a page is a fresh instance of the module, so
// these procedures start from their initial state each time.
#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "platform/jump.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/watching.h"
#include "platform/web/web.h"
#include "platform/web/web_private.h"

EM_JS(int, web_kept, (int* values, int count), {
  const kept = Module.web.kept();
  if (!Array.isArray(kept) || kept.length !== count) return 0;
  for (let i = 0; i < count; ++i) HEAP32[(values >> 2) + i] = kept[i] | 0;
  return 1;
});
// Lets the page's other tasks run, and the program go on in a task of its
// own: as emscripten_sleep(0) does, but through the page's message channel,
// which a browser does not hold back as it holds a chain of timers (4 ms each).
EM_JS(void, web_yield, (), {
  Asyncify.handleSleep((wakeUp) => {
    runtimeKeepalivePush();
    Module.web.yieldToPage(() => {
      runtimeKeepalivePop();
      callUserCallback(wakeUp);
    });
  });
});
// Sleeps `ms`, as emscripten_sleep does, or less: a key or a control the
// page queues ends the sleep at once, so the run answers a click now
// rather than at its next retrace. A page on its way into the back-forward
// cache wakes the run only when it is shown again.
EM_JS(void, web_sleep, (unsigned ms), {
  Asyncify.handleSleep((wakeUp) => {
    runtimeKeepalivePush();
    let timer = 0;
    const wake = () => {
      if (!timer) return;
      clearTimeout(timer);
      timer = 0;
      Module.web.sleeping(null);
      Module.web.whenShown(() => {
        runtimeKeepalivePop();
        callUserCallback(wakeUp);
      });
    };
    timer = setTimeout(wake, ms);
    Module.web.sleeping(wake);
  });
});
EM_JS(void, web_keys_hint, (const char* hint), { Module.web.keysHint(UTF8ToString(hint)); });
EM_JS(int, web_chapter_count, (), { return Module.web.chapterCount(); });
EM_JS(void, web_chapter_step, (int index, char* out, int size),
      { stringToUTF8(Module.web.chapterStep(index), out, size); });
EM_JS(void, web_chapter_name, (int index, const char* name),
      { Module.web.chapterName(index, UTF8ToString(name)); });

namespace webhost {

int64_t DemoFrames = 0;

namespace {

constexpr double kRetraceMs = 1000.0 / 70.0;

double BaseMs = -1;     // time of retrace 0
int64_t Retraces = 0;   // retraces passed since then
void (*Routine)() = nullptr;

double DeadlineMs(int64_t n) { return BaseMs + double(n) * kRetraceMs; }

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

// Sleeps until the next retrace or `until_ms`, whichever comes first.
void SleepToRetrace(double until_ms) {
  double wake = std::min(DeadlineMs(Retraces + 1), until_ms);
  double ms = wake - emscripten_get_now();
  web_sleep(ms > 0 ? unsigned(std::ceil(ms)) : 0);
  CatchUp();
}

// Blocks while paused, showing the screen and reading the page's keys;
// returns how long, in milliseconds.
double WaitWhilePaused() {
  if (!Paused) return 0;
  double began = emscripten_get_now();
  while (Paused) {
    Present();
    web_sleep(20);
    PumpEvents();
  }
  return emscripten_get_now() - began;
}

const SceneSeen* LoggedScene = nullptr;

// Notes the scene on screen (its first picture) in the page's record.
void NoteLiveFrame() {
  NoteDisplayedFrame(DemoFrames);
  const SceneSeen* scene = SceneOnScreen();
  if (scene != LoggedScene) {
    LoggedScene = scene;
    if (scene) HostLog("shows " + scene->name + " " + std::to_string(scene->first_frame));
  }
}

// The 70 Hz timeline starts as the first wait does, as the virtual clock's
// first retrace step: the page's first picture (its canvas made, its
// shaders compiled) may take a fifth of a second, and the first delay of
// the start-up banner counts its retraces from before it.
void StartTimeline() {
  if (BaseMs < 0) BaseMs = emscripten_get_now();
}

// Every live wait: the keys, the pause, the scene on screen, the title and
// the screen, before it sleeps.
void BeforeSleep() {
  StartTimeline();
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
    StartTimeline();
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

void NoLock() {}

int WebShutdown(int code) {
  WebStopTimer();
  WebAudioStop();
  // The text screen the run leaves (the farewell, or the stop's message)
  // stays on the canvas, as in the window before it closes; a run the page
  // replaces by a fresh one at another moment leaves its picture instead.
  if (!Restarting) PresentFinal();
  SayStartNotReached(DemoFrames);
  return code;
}

const Host kWebHost = {
    "web",         WebIdle,       WebIdle,         WebDelay,     WebPace,
    WebStartTimer, WebStopTimer,  WebAudioStart,   WebAudioStop, WebHeardFrames,
    NoLock,        NoLock,        WebAudioOutputs, WebShutdown,  true};

// The bar's chapters as a watcher reads them: the page lists the steps it
// marks, and gets their names from the titles' own table.
void NameChapters() {
  int count = web_chapter_count();
  for (int i = 0; i < count; ++i) {
    char step[32];
    web_chapter_step(i, step, sizeof step);
    web_chapter_name(i, SceneDisplayName(step).c_str());
  }
}

// ---- The virtual clock in a page ----------------------------------------------------------

const Host* Virtual = nullptr;
double LastYieldMs = 0;
int WaitsUnclocked = 0;

// A virtual run computes as fast as it can; every 50 ms it lets the page
// draw and answer, which changes nothing in the run itself. The clock is a
// call out to the page, so it is read at every eighth wait (a wait is at
// most a few retrace steps, well under a millisecond of work). From the
// kit's offer of the module to the mixer worker until the run takes its
// rows, every 4 ms: each message between the two waits for a turn of the
// page's thread, and the worker's first batches would otherwise come 50 ms
// late, when the run has mixed those slices itself.
void MaybeYield() {
  if (++WaitsUnclocked < 8) return;
  WaitsUnclocked = 0;
  double now = emscripten_get_now();
  if (now - LastYieldMs < (MixerStarting() ? 4 : 50)) return;
  YieldToPage();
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

void RebaseTimeline() {
  BaseMs = emscripten_get_now();
  Retraces = 0;
  RebaseSilent();
}

void YieldToPage() { web_yield(); }

void RunRetraceRoutine() {
  if (Routine) Routine();
}

double PictureMs() {
  double into = BaseMs < 0 ? 0 : std::clamp(emscripten_get_now() - DeadlineMs(Retraces), 0.0, kRetraceMs);
  return double(DemoFrames) * kRetraceMs + (Paused || JumpHeld ? 0 : into);
}

}  // namespace webhost

// The live host opens: what a seek or back kept from the run before it (the
// volume, mute, the sound chosen and whether it was paused), the jump ?start= and ?scenes= ask
// for, the keys shown, the chapters named.
const Host* WebHost() {
  using namespace webhost;
  static bool opened = false;
  if (!opened) {
    opened = true;
    int kept[7];
    bool given = web_kept(kept, 7);
    if (given) {
      AudioFormat sound;
      sound.output = kept[2];
      sound.rate_hz = kept[3];
      sound.channels = kept[4];
      sound.bits = kept[5];
      KeepSoundChoice(sound);
    }
    OpenControls(given ? kept : nullptr);
    web_keys_hint(kKeysHint);
    NameChapters();
    JumpAtStart();
    JumpThroughWaits(Options.scenes_given);
  }
  return &kWebHost;
}

const Host* WebVirtualHost() {
  using namespace webhost;
  Virtual = VirtualHost();
  WebVirtualTable = *Virtual;
  WebVirtualTable.name = "virtual";
  WebVirtualTable.idle = VirtualIdle;
  WebVirtualTable.wait_retrace = VirtualWaitRetrace;
  WebVirtualTable.delay_ms = VirtualDelay;
  WebVirtualTable.pace = VirtualPace;
  MixRowsOnWorker();
  return &WebVirtualTable;
}
