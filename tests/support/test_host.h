// The host double shared by the tests, the fuzz runs and the benchmarks: demo
// code run in-process gets a clock that moves only when it is waited on, one
// tick of FrameCount for every idle and retrace wait, and no window. What a
// caller needs beyond that (a look at each frame, a count of the paces, a
// sound output that renders, the set-up dialogue's outputs) it sets below.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host.h"

namespace test_host {

// Called at every idle and retrace wait, before the tick.
extern std::function<void()> OnWait;
// Called at every Pace(), after PaceCalls has counted it.
extern std::function<void()> OnPace;
extern int PaceCalls;
// When set, audio_start takes the sound kit's renderer and every retrace
// wait renders one retrace's worth (630 stereo frames) and runs the retrace
// routine, as the virtual clock does; otherwise no output opens ("No Sound").
extern bool TakesAudio;
// The audio output names the set-up dialogue lists.
extern std::vector<const char*> Outputs;
// Sample frames rendered since the process began; what the host has "heard".
extern int64_t RenderedFrames;

// The double's table. Its `interactive` follows SetInteractive().
const Host* Get();
void SetInteractive(bool interactive);

// Every setting above back to its default (RenderedFrames goes on counting).
void Reset();

// The double as the machine's host, freshly reset, while it lives; the host
// before it comes back afterwards.
class Active {
 public:
  Active();
  ~Active();
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;

 private:
  const Host* previous_;
};

}  // namespace test_host
