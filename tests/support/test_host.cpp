/*
 * Stands in for the platform host on the caller's own thread: demo code reaches Table through
 * ActiveHost, and its waits drive the audio renderer, the timer routine, the caller's hook and
 * FrameCount. Callbacks registered through Table stay in Routine and Render until they are stopped
 * or Reset clears them.
 */
#include "support/test_host.h"

#include "gfx/gfx.h"

namespace test_host {

std::function<void()> OnWait;
std::function<void()> OnPace;
int PaceCalls = 0;
bool TakesAudio = false;
std::vector<const char*> Outputs;
int64_t RenderedFrames = 0;

namespace {

constexpr int kFramesPerRetrace = 630;

void (*Routine)() = nullptr;
AudioRender Render = nullptr;

void Tick() {
  if (OnWait) OnWait();
  FrameCount.fetch_add(1);
}

// Sound is rendered first, so the routine and OnWait find RenderedFrames already 630 further on.
// The routine runs even when no audio output is open.
void Retrace() {
  if (Render) {
    static int16_t samples[kFramesPerRetrace * 2];
    Render(samples, kFramesPerRetrace);
    RenderedFrames += kFramesPerRetrace;
  }
  if (Routine) Routine();
  Tick();
}

void CountPace() {
  ++PaceCalls;
  if (OnPace) OnPace();
}

bool StartAudio(const AudioFormat&, AudioRender render) {
  if (!TakesAudio) return false;
  Render = render;
  return true;
}

int ListOutputs(const char** names, int max) {
  int count = 0;
  for (const char* name : Outputs) {
    if (count == max) break;
    names[count++] = name;
  }
  return count;
}

Host Table = {
    .name = "test",
    .idle = Tick,
    .wait_retrace = Retrace,
    .delay_ms = [](uint32_t) {},
    .pace = CountPace,
    .start_timer = [](void (*routine)()) { Routine = routine; },
    .stop_timer = [] { Routine = nullptr; },
    .audio_start = StartAudio,
    .audio_stop = [] { Render = nullptr; },
    .audio_heard_frames = [] { return RenderedFrames; },
    .audio_lock = [] {},
    .audio_unlock = [] {},
    .audio_outputs = ListOutputs,
    .shutdown = [](int code) { return code; },
    .interactive = false,
};

}  // namespace

const Host* Get() { return &Table; }

void SetInteractive(bool interactive) { Table.interactive = interactive; }

void Reset() {
  OnWait = nullptr;
  OnPace = nullptr;
  PaceCalls = 0;
  TakesAudio = false;
  Outputs.clear();
  Routine = nullptr;
  Render = nullptr;
  Table.interactive = false;
}

// Settings must be made after construction, which resets them. One Table serves every object, so
// the end of a nested one also clears the outer one's settings and callbacks.
Active::Active() : previous_(ActiveHost) {
  Reset();
  ActiveHost = &Table;
}

Active::~Active() {
  Reset();
  ActiveHost = previous_;
}

}  // namespace test_host
