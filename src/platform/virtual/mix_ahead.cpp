// The virtual clock's music mixed ahead: a thread fills a ring of slices and
// the retrace steps take them in order. Both sides sleep only at the ring's
// ends, with room between where they wake, so a run mixing 5,000 slices
// switches threads a few hundred times, not at every slice.
//
// The sound kit's render procedure runs on the mixing thread alone. Its
// timeline entries are published by the count it stores after each, so the
// row the demo asks for on the main thread is read without a lock; the ring
// holds a quarter of the slices the timeline keeps (4,096), so no entry the
// main thread can still ask for, or step over as it looks, is overwritten.
#include "platform/virtual/mix_ahead.h"

#include <cstring>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)

// No threads: each slice is mixed as the step takes it.
static AudioRender Render = nullptr;
static int16_t Slice[kMixSliceFrames * 2];

void MixAheadStart(AudioRender render) { Render = render; }

const int16_t* MixAheadNext() {
  Render(Slice, kMixSliceFrames);
  return Slice;
}

void MixAheadStop() { Render = nullptr; }

#else

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// 14.6 s of music: enough for the demo's thread to draw on while the mixer
// is behind (the title's frames cost less than their music) or waits for a
// core on a busy machine, which a ring of 64 made it wait for twice as long.
constexpr int64_t kRingSlices = 1024;
// A full ring puts the mixer to sleep until the steps have taken it down to
// this; a step that finds it empty sleeps until this many are mixed.
constexpr int64_t kMixFromLevel = 768;
constexpr int64_t kTakeFromLevel = 8;
constexpr size_t kSliceSamples = kMixSliceFrames * 2;

int16_t Ring[kRingSlices * kSliceSamples];
int16_t Taken[kSliceSamples];  // the slice the step has taken, its own copy
AudioRender Render = nullptr;
std::thread* Mixer = nullptr;
bool MixingAlone = false;  // no thread could be started: each step mixes its slice

// Slices mixed and slices taken since the start; each written by one side.
std::atomic<int64_t> MixedCount{0}, TakenCount{0};
std::atomic<bool> Stopping{false};
// Each side says it is about to sleep before it looks at the other's count
// a last time, and each looks at this after storing its own count, so one
// of the two always sees the other (all sequentially consistent).
std::atomic<bool> MixerAsleep{false}, TakerAsleep{false};
std::mutex WakeLock;
std::condition_variable MixerWake, TakerWake;

void MixLoop() {
  int64_t mixed = MixedCount.load();
  while (!Stopping.load()) {
    if (mixed - TakenCount.load() >= kRingSlices) {
      std::unique_lock<std::mutex> lock(WakeLock);
      MixerAsleep.store(true);
      MixerWake.wait(lock, [&] { return Stopping.load() || mixed - TakenCount.load() <= kMixFromLevel; });
      MixerAsleep.store(false);
      continue;
    }
    Render(&Ring[size_t(mixed % kRingSlices) * kSliceSamples], kMixSliceFrames);
    MixedCount.store(++mixed);
    if (TakerAsleep.load() && mixed - TakenCount.load() >= kTakeFromLevel) {
      std::lock_guard<std::mutex> lock(WakeLock);
      TakerWake.notify_one();
    }
  }
}

}  // namespace

void MixAheadStart(AudioRender render) {
  MixAheadStop();
  Render = render;
}

const int16_t* MixAheadNext() {
  // The thread starts with the first slice taken, so until then the kit's
  // timeline holds nothing the run has not heard. A thread that cannot be
  // started (no memory left for its stack) leaves the steps to mix each
  // slice themselves, the same slices in the same order.
  if (!Mixer && !MixingAlone) {
    try {
      Mixer = new std::thread(MixLoop);
    } catch (const std::system_error&) {
      MixingAlone = true;
    }
  }
  if (MixingAlone) {
    Render(Taken, kMixSliceFrames);
    return Taken;
  }
  const int64_t taken = TakenCount.load();
  if (MixedCount.load() <= taken) {
    std::unique_lock<std::mutex> lock(WakeLock);
    TakerAsleep.store(true);
    TakerWake.wait(lock, [&] { return MixedCount.load() - taken >= kTakeFromLevel; });
    TakerAsleep.store(false);
  }
  std::memcpy(Taken, &Ring[size_t(taken % kRingSlices) * kSliceSamples], sizeof Taken);
  TakenCount.store(taken + 1);
  if (MixerAsleep.load() && MixedCount.load() - (taken + 1) <= kMixFromLevel) {
    std::lock_guard<std::mutex> lock(WakeLock);
    MixerWake.notify_one();
  }
  return Taken;
}

void MixAheadStop() {
  if (Mixer) {
    {
      std::lock_guard<std::mutex> lock(WakeLock);
      Stopping.store(true);
      MixerWake.notify_one();
    }
    Mixer->join();
    delete Mixer;
    Mixer = nullptr;
  }
  Stopping.store(false);
  MixingAlone = false;
  MixedCount.store(0);
  TakenCount.store(0);
  Render = nullptr;
}

#endif
