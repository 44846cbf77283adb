// The heard clock, which tells the sound kit which sample frame the listener
// hears now and the timeline when each retrace is due.
//
// The heard clock: each callback hands the device the block that begins at
// its own frame d, at a moment t; frame d reaches the ear one output
// latency L later. The on-time end of the last 1.5 s of callbacks' t - d /
// rate (their wake-ups come late by milliseconds, the more so on a busy
// machine: HeardOrigin; a wake late enough to run the device dry moves its
// frames later for good, and the callbacks before it are then dropped:
// AddHeardSighting) gives the device's frame 0; the music's frames
// stand a fixed number of device frames away for a stretch of play (a
// pause or a jump puts silence between). Plus L plus the listener's own
// offset, that is when the music's frame 0 is heard. L is the device's buffer as the sound
// server keeps it: PulseAudio and PipeWire hold a block of SDL's size
// (tlength = the buffer) of which about three quarters is still ahead of the
// ear when SDL calls back (measured through a null sink's monitor: 8-11 ms
// of a 10.7-21.3 ms buffer); ALSA's SDL device holds two periods. SDL tells
// neither; on PulseAudio the server's own figure (pulse_latency.cpp: the
// stream's buffer plus the sink's, the sound card's included) takes the
// model's place once it has one.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/live/live.h"
#include "platform/live/live_private.h"

int64_t HeardFrame(int64_t rendered, int64_t latency, int64_t elapsed) {
  int64_t start = rendered - latency;
  int64_t heard = start + std::clamp<int64_t>(elapsed, 0, latency);
  return heard < 0 ? 0 : heard;
}

namespace live {

std::mutex ClockMutex;
int64_t RenderedFrames = 0;
int64_t LatencyFrames = 0;

namespace {

// The heard position: when the last block was handed to the device.
Clock::time_point LastHandOver;  // (ClockMutex)
std::atomic<int64_t> LastHeard{0};
// The heard clock (ClockMutex): the callbacks' sightings since the last
// hold, the output's latency, and the retrace the music started at. Set
// only for a device a person hears (not SDL's dummy or disk driver).
bool Heard = false;
// Every callback, silent ones too, sights the device's own frame count
// against the clock; the music's frames stand a fixed way from the
// device's for a stretch of play, noted at its first block (Anchored).
HeardSightings Sightings;
int64_t DeviceFrames = 0;   // handed to the device since it opened
bool Anchored = false;
int64_t AnchorFrames = 0;   // device frame - music frame, this stretch
Clock::time_point AnchorSince;  // when the stretch was awaited from
std::atomic<int64_t> LateCallback{0};  // the latest callback since asked, us
int64_t OutputLatencyNs = 0;
int64_t MusicStartRetrace = 0;
std::atomic<int> AvOffset{0};  // ms
// How long the picture waits for a device that has not called back yet
// (a sound server's stream starting) before the timer goes on without it.
constexpr auto kHeardStartWait = std::chrono::seconds(2);

int64_t Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

void CountRendered(int frames) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  RenderedFrames += frames;
  LastHandOver = Clock::now();
}

// The output latency L of SDL's audio driver for a device block of
// `frames`, in ns (see the top of this file).
int64_t DriverLatencyNs(const char* driver, int frames, int rate_hz) {
  int64_t block_ns = int64_t(frames) * 1000000000 / rate_hz;
  if (driver && (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0))
    return block_ns * 3 / 4;
  if (driver && std::strcmp(driver, "alsa") == 0) return block_ns * 2;
  return block_ns;
}

void RestartHeardClock() {
  {
    // The kit counts the music's frames from 0 at every start.
    std::lock_guard<std::mutex> lock(ClockMutex);
    RenderedFrames = 0;
    LatencyFrames = 0;
    Heard = false;
    Sightings = HeardSightings{};
    DeviceFrames = 0;
    Anchored = false;
    AnchorSince = Clock::now();
    MusicStartRetrace = DemoFrames.load();
  }
  LastHeard.store(0);
}

void HeardClockOnDevice(bool heard, int64_t latency_ns) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  Heard = heard;
  if (heard) OutputLatencyNs = latency_ns;
}

void SightDevice(Clock::time_point called, int device_frames, bool music) {
  std::lock_guard<std::mutex> clock_lock(ClockMutex);
  if (!Heard) return;
  // How late this callback came against the clock so far: on a machine
  // too busy for the device, the test log says so (LateCallbackUs).
  int64_t origin_ns;
  if (HeardOrigin(Sightings, origin_ns)) {
    int64_t late_us = (Ns(called) - origin_ns - DeviceFrames * 1000000000 / Format.rate_hz) / 1000;
    if (late_us > LateCallback.load()) LateCallback.store(late_us);
  }
  AddHeardSighting(Sightings, Ns(called), DeviceFrames, Format.rate_hz);
  if (music && !Anchored) {
    AnchorFrames = DeviceFrames - RenderedFrames;
    Anchored = true;
  }
  DeviceFrames += device_frames;
}

namespace {

// When the music's frame 0 is heard, in ns of the clock (ClockMutex held).
bool HeardZeroNs(int64_t& zero_ns) {
  if (!Heard || !Anchored || !HeardOrigin(Sightings, zero_ns)) return false;
  zero_ns += AnchorFrames * 1000000000 / Format.rate_hz;
  Clock::duration server;
  int64_t latency_ns = ServerLatency(server)
                           ? std::chrono::duration_cast<std::chrono::nanoseconds>(server).count()
                           : OutputLatencyNs;
  zero_ns += latency_ns + int64_t(AvOffset.load()) * 1000000;
  return true;
}

}  // namespace

int64_t LiveHeardFrames() {
  int64_t heard;
  {
    std::lock_guard<std::mutex> lock(ClockMutex);
    if (TimelineHeld()) {
      // Paused, what was queued has played out; jumping, all that is
      // rendered counts as heard, as under the virtual clock.
      LastHeard.store(RenderedFrames);
      return RenderedFrames;
    }
    int64_t zero_ns;
    if (HeardZeroNs(zero_ns)) {
      // Frames since frame 0 was heard; never past what was rendered.
      int64_t since_ns = Ns(Clock::now()) - zero_ns;
      heard = std::clamp<int64_t>(since_ns / 1000 * Format.rate_hz / 1000000, 0, RenderedFrames);
      int64_t last = LastHeard.load();
      if (heard < last) return last;
      LastHeard.store(heard);
      return heard;
    }
    int64_t elapsed = 0;
    if (LatencyFrames > 0) {
      auto since =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - LastHandOver);
      elapsed = since.count() * Format.rate_hz / 1000000;
    }
    heard = HeardFrame(RenderedFrames, LatencyFrames, elapsed);
  }
  // Never backwards, so the row the demo follows only moves on.
  int64_t last = LastHeard.load();
  if (heard < last) return last;
  LastHeard.store(heard);
  return heard;
}

bool HeardRetraceDue(int64_t r, Clock::time_point& due) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  int64_t zero_ns;
  if (!HeardZeroNs(zero_ns)) return false;
  // Retrace r shows while the samples its step rendered play: it is due
  // when the first of them is heard.
  int64_t frame = RetraceSampleFrame(r - 1, MusicStartRetrace, Format.rate_hz);
  due = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(zero_ns + frame * 1000000000 / Format.rate_hz))) -
        PresentLatency();
  return true;
}

void ResetHeardClock() {
  std::lock_guard<std::mutex> lock(ClockMutex);
  Anchored = false;
  AnchorSince = Clock::now();
}

bool HeardClockAwaited() {
  std::lock_guard<std::mutex> lock(ClockMutex);
  return Heard && Render.load() && !Anchored && Clock::now() - AnchorSince < kHeardStartWait;
}

int64_t LateCallbackUs() { return LateCallback.exchange(0); }

void SetAvOffset(int offset_ms) { AvOffset.store(offset_ms); }
int AvOffsetMs() { return AvOffset.load(); }

int JumpSamplesDue(int64_t r) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  int64_t due = RetraceSampleFrame(r, MusicStartRetrace, Format.rate_hz) - RenderedFrames;
  return int(std::clamp<int64_t>(due, 0, Format.rate_hz));
}

}  // namespace live
