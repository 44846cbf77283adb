// The live host's 70 Hz timeline: a thread that waits for each retrace's
// deadline, calls the retrace routine, steps the silent renderer and wakes
// the main thread's waits. While sound is heard the deadline is the moment
// the retrace's own samples reach the ear (heard_clock.cpp), so the picture
// follows the sound through starts, pauses and jumps, and a retrace waits
// for a scene still busy with the last one so none of its ticks is lost;
// otherwise it is n / 70 s after the timeline's start, absolute, so
// retraces never drift.
#include <algorithm>
#include <condition_variable>
#include <thread>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/pc.h"

namespace live {

namespace {

// Never destroyed: should the process end without the host's shutdown (a
// library calling exit), the thread simply ends with it.
std::thread* TimerThread = nullptr;
std::mutex TimerMutex;
std::condition_variable TimerWake;    // the timer thread: quit
std::condition_variable RetraceSeen;  // waiters: a retrace has passed
int64_t Retraces = 0;                 // retraces since start-up (TimerMutex)
bool TimerQuit = false;               // (TimerMutex)
bool TimerRebase = false;             // (TimerMutex) restart the deadlines from now
std::mutex RoutineMutex;              // held while the retrace routine runs
std::atomic<void (*)()> Routine{nullptr};
// Paused or jumping: the timeline calls no routine, counts no demo time.
// Changed with RoutineMutex and AudioMutex held, so no tick or render
// that began before the change runs after it.
std::atomic<bool> Held{false};
// How long the timeline waits at most before it asks the sound's clock
// again: the clock moves with every callback of the device.
constexpr auto kHeardRecheck = std::chrono::milliseconds(20);
std::atomic<int64_t> LastDueNs{0};  // when the last retrace was due

// A stall of more than this many frames (a suspended process, a debugger)
// restarts the timeline instead of firing the missed retraces all at once.
constexpr int kMaxCatchUpFrames = 7;
// The retraces the main thread had seen when it last began to sleep, -1
// while it is awake (TimerMutex). A scene draws one picture for each tick
// it sees, so a retrace that comes while it still draws (or presents) the
// last one is a tick it never draws: the picture would stay that far
// behind its sound for the rest of the scene. While the sound is the clock
// a retrace therefore waits for the main thread to sleep again, at most
// this long past its time (loading, a scene that never waits), and the
// retraces it held up follow as fast as the scene draws them.
int64_t SleepingAfter = -1;
bool AwaitingSleep = false;  // the timer waits for it (TimerMutex)
constexpr auto kDemoBusyWait = std::chrono::milliseconds(250);

void TimerLoop() {
  Clock::time_point base = Clock::now();
  int64_t n = 0;
  std::unique_lock<std::mutex> lock(TimerMutex);
  while (!TimerQuit) {
    Clock::time_point deadline = base + std::chrono::nanoseconds(RetraceDeadlineNs(n + 1));
    Clock::time_point heard_due;
    bool by_sound = !Held.load() && !SetupDialogueOnScreen.load() &&
                    HeardRetraceDue(DemoFrames.load() + 1, heard_due);
    Clock::time_point wake = deadline;
    bool awaited = !by_sound && !Held.load() && HeardClockAwaited();
    if (by_sound) {
      deadline = heard_due;
      wake = std::min(deadline, Clock::now() + kHeardRecheck);
    } else if (awaited) {
      wake = Clock::now() + std::chrono::milliseconds(2);
    }
    if (TimerWake.wait_until(lock, wake, [] { return TimerQuit || TimerRebase; })) {
      if (TimerQuit) break;
      // After a pause or a jump the next retrace is a whole frame away.
      TimerRebase = false;
      base = Clock::now();
      n = 0;
      continue;
    }
    if (awaited) {
      // Once the sound comes, the first retrace is a whole frame after it.
      base = Clock::now();
      n = 0;
      continue;
    }
    if (by_sound && Clock::now() < deadline) continue;  // ask the sound again
    if (by_sound && SleepingAfter != Retraces && Clock::now() < deadline + kDemoBusyWait) {
      AwaitingSleep = true;
      TimerWake.wait_until(lock, deadline + kDemoBusyWait,
                           [] { return TimerQuit || TimerRebase || SleepingAfter == Retraces; });
      AwaitingSleep = false;
      continue;
    }
    ++n;
    lock.unlock();
    Clock::time_point now = Clock::now();
    if (by_sound) {
      // Should the sound stop setting the clock, the timer goes on from here.
      base = deadline;
      n = 0;
    } else if (now - deadline > std::chrono::nanoseconds(RetraceDeadlineNs(kMaxCatchUpFrames))) {
      base = now;
      n = 0;
    }
    LastDueNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count());
    {
      std::lock_guard<std::mutex> routine_lock(RoutineMutex);
      if (!Held.load()) {
        if (void (*routine)() = Routine.load()) routine();
        if (!SetupDialogueOnScreen.load()) DemoFrames.fetch_add(1);
      }
    }
    SilentRenderStep();
    lock.lock();
    ++Retraces;
    RetraceSeen.notify_all();
  }
}

}  // namespace

std::atomic<int64_t> DemoFrames{0};

bool TimelineHeld() { return Held.load(); }

Clock::time_point LastRetraceDue() {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(LastDueNs.load())));
}

void HoldTimeline(bool held) {
  {
    std::lock_guard<std::mutex> routine_lock(RoutineMutex);
    std::lock_guard<std::mutex> audio_lock(AudioMutex);
    if (Held.load() == held) return;
    Held.store(held);
  }
  if (held) return;
  ResetHeardClock();
  RebaseSilent();
  {
    std::lock_guard<std::mutex> lock(TimerMutex);
    TimerRebase = true;
  }
  TimerWake.notify_all();
}

void RunRoutineOnce() {
  std::lock_guard<std::mutex> routine_lock(RoutineMutex);
  if (void (*routine)() = Routine.load()) routine();
}

bool SleepToRetrace(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(TimerMutex);
  int64_t seen = Retraces;
  SleepingAfter = seen;
  if (AwaitingSleep) TimerWake.notify_all();
  RetraceSeen.wait_until(lock, until, [seen] { return Retraces != seen || TimerQuit; });
  SleepingAfter = -1;
  return Retraces != seen;
}

void LiveStartTimer(void (*routine)()) {
  std::lock_guard<std::mutex> lock(RoutineMutex);
  Routine.store(routine);
}

void LiveStopTimer() {
  std::lock_guard<std::mutex> lock(RoutineMutex);
  Routine.store(nullptr);
}

void StartTimeline() { TimerThread = new std::thread(TimerLoop); }

void StopTimeline() {
  LiveStopTimer();
  {
    std::lock_guard<std::mutex> lock(TimerMutex);
    TimerQuit = true;
  }
  TimerWake.notify_all();
  RetraceSeen.notify_all();
  if (TimerThread && TimerThread->joinable()) TimerThread->join();
}

}  // namespace live
