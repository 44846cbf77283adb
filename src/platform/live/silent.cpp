// "No Sound", the null renderer: without a device the timer thread renders
// the music at real-time pace and throws it away, so the music's rows and
// clock run as they would with sound.
#include <algorithm>
#include <vector>

#include "platform/live/live_private.h"

namespace live {

namespace {

std::atomic<bool> Silent{false};
int64_t SilentStartFrames = 0;       // (AudioMutex) rendered when it began
int64_t SilentRetraces = 0;          // (AudioMutex) retraces since it began
std::vector<int16_t> SilentScratch;  // (AudioMutex)

}  // namespace

void SilentRenderStep() {
  if (!Silent.load()) return;
  std::lock_guard<std::mutex> lock(AudioMutex);
  AudioRender render = Render.load();
  if (!Silent.load() || !render || TimelineHeld()) return;
  ++SilentRetraces;
  int64_t due = SilentStartFrames + SilentRetraces * Format.rate_hz / 70;
  int64_t rendered;
  {
    std::lock_guard<std::mutex> clock_lock(ClockMutex);
    rendered = RenderedFrames;
  }
  int frames = int(std::clamp<int64_t>(due - rendered, 0, int64_t(SilentScratch.size() / 2)));
  if (frames == 0) return;
  render(SilentScratch.data(), frames);
  CountRendered(frames);
}

// Called with the music's state unlocked; takes the locks itself.
void StartSilent() {
  std::lock_guard<std::mutex> lock(AudioMutex);
  {
    std::lock_guard<std::mutex> clock_lock(ClockMutex);
    SilentStartFrames = RenderedFrames;
    LatencyFrames = 0;
  }
  SilentRetraces = 0;
  SilentScratch.assign(size_t(Format.rate_hz / 70 + 2) * 2 * 8, 0);
  Silent.store(true);
}

void RebaseSilent() {
  std::lock_guard<std::mutex> lock(AudioMutex);
  std::lock_guard<std::mutex> clock_lock(ClockMutex);
  SilentStartFrames = RenderedFrames;
  SilentRetraces = 0;
}

// Called with AudioMutex held.
void StopSilent() { Silent.store(false); }

}  // namespace live
