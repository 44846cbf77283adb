// The live host's sound: the SDL audio device, its callback that renders the
// music and converts it for the device, and the heard clock that tells the
// sound kit which sample frame the listener hears now and the timeline when
// each retrace is due.
//
// The heard clock: each callback hands the device the block that begins at
// its own frame d, at a moment t; frame d reaches the ear one output
// latency L later. The on-time end of the last 1.5 s of callbacks' t - d /
// rate (their wake-ups come late by milliseconds, the more so on a busy
// machine: HeardOrigin) gives the device's frame 0; the music's frames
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
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/os.h"
#include "platform/pc.h"

void ConvertSamples(const int16_t* stereo, int frames, int channels, int bits, void* out) {
  if (bits == 16) {
    int16_t* o = static_cast<int16_t*>(out);
    if (channels == 2) {
      std::memcpy(o, stereo, size_t(frames) * 4);
    } else {
      for (int i = 0; i < frames; ++i) o[i] = int16_t((stereo[2 * i] + stereo[2 * i + 1]) >> 1);
    }
    return;
  }
  uint8_t* o = static_cast<uint8_t*>(out);
  if (channels == 2) {
    for (int i = 0; i < frames * 2; ++i) o[i] = uint8_t((stereo[i] >> 8) + 128);
  } else {
    for (int i = 0; i < frames; ++i)
      o[i] = uint8_t((((stereo[2 * i] + stereo[2 * i + 1]) >> 1) >> 8) + 128);
  }
}

int32_t VolumeGain(int volume_db) {
  return int32_t(std::lround(65536.0 * std::pow(10.0, volume_db / 20.0)));
}

void ApplyGain(int16_t* samples, int count, int32_t gain) {
  if (gain == 65536) return;
  for (int i = 0; i < count; ++i) {
    int64_t v = (int64_t(samples[i]) * gain) >> 16;
    samples[i] = int16_t(std::clamp<int64_t>(v, -32768, 32767));
  }
}

int64_t HeardFrame(int64_t rendered, int64_t latency, int64_t elapsed) {
  int64_t start = rendered - latency;
  int64_t heard = start + std::clamp<int64_t>(elapsed, 0, latency);
  return heard < 0 ? 0 : heard;
}

namespace live {

std::mutex AudioMutex;
std::atomic<AudioRender> Render{nullptr};
AudioFormat Format;
std::mutex ClockMutex;
int64_t RenderedFrames = 0;
int64_t LatencyFrames = 0;

namespace {

bool AudioReady = false;  // SDL's audio subsystem is up
SDL_AudioDeviceID Device = 0;
std::vector<int16_t> DeviceScratch;  // the callback's stereo block
std::vector<std::string> OutputNames;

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

// The gain of what the device plays, 65536 for full; 0 when muted.
std::atomic<int32_t> Gain{65536};
std::vector<int16_t> JumpScratch;  // (AudioMutex)

}  // namespace

void CountRendered(int frames) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  RenderedFrames += frames;
  LastHandOver = Clock::now();
}

void RenderAndDiscard(int frames) {
  {
    std::lock_guard<std::mutex> lock(AudioMutex);
    AudioRender render = Render.load();
    if (!render) return;
    JumpScratch.resize(size_t(frames) * 2);
    render(JumpScratch.data(), frames);
  }
  CountRendered(frames);
}

void SetVolume(int volume_db, bool muted) { Gain.store(muted ? 0 : VolumeGain(volume_db)); }

AudioFormat OpenedFormat() { return Format; }

namespace {

void AudioCallback(void*, Uint8* stream, int bytes) {
  int frame_bytes = Format.channels * Format.bits / 8;
  int frames = bytes / frame_bytes;
  int16_t* block = DeviceScratch.data();
  frames = std::min(frames, int(DeviceScratch.size() / 2));
  Clock::time_point called = Clock::now();
  {
    // Paused or jumping, the device plays silence and the music stands.
    // The block is counted with the lock still held, so a hold that begins
    // after it (a jump's start) already finds it in the rendered position.
    std::lock_guard<std::mutex> lock(AudioMutex);
    AudioRender render = Render.load();
    bool music = render && !TimelineHeld();
    if (Heard) {
      std::lock_guard<std::mutex> clock_lock(ClockMutex);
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
      DeviceFrames += bytes / frame_bytes;
    }
    if (music) {
      render(block, frames);
      CountRendered(frames);
    } else {
      std::fill(block, block + frames * 2, int16_t(0));
    }
  }
  ApplyGain(block, frames * 2, Gain.load());
  ConvertSamples(block, frames, Format.channels, Format.bits, stream);
  int written = frames * frame_bytes;
  if (written < bytes)
    std::memset(stream + written, Format.bits == 8 ? 0x80 : 0, size_t(bytes - written));
}

// The largest power of two not above 1/86 s (512 frames at 44100 and
// 48000 Hz, 11.6 ms at 44100), so the sound is heard soon after it is
// rendered.
int BlockFrames(int rate_hz) {
  int frames = 64;
  while (frames * 2 * 86 <= rate_hz) frames *= 2;
  return frames;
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

// The sound library below SDL reports a missing card with many lines of its
// own on standard error; the demo says it once, in its own words.
struct QuietStandardError {
  QuietStandardError() { OsSilenceStandardError(); }
  ~QuietStandardError() { OsRestoreStandardError(); }
};

void AnnounceNoSound(const char* why) {
  HostErrorLine("no sound device (%s); the music plays silently", why);
}

void CloseDevice() {
  if (Device == 0) return;
  SDL_CloseAudioDevice(Device);
  Device = 0;
  std::lock_guard<std::mutex> lock(ClockMutex);
  Heard = false;
}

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

// The device went away mid-run: the music goes on silently, in time.
void DeviceLost() {
  CloseDevice();
  HostErrorLine("the sound device was lost; the music plays on silently");
  if (Render.load()) StartSilent();
}

}  // namespace

bool LiveAudioStart(const AudioFormat& format, AudioRender render) {
  LiveAudioStop();  // a new start replaces what played before
  Format = format;
  if (Format.channels != 1) Format.channels = 2;
  if (Format.bits != 8) Format.bits = 16;
  if (Format.rate_hz < 8000 || Format.rate_hz > 192000) Format.rate_hz = 44100;
  Render.store(render);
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
  if (format.output < 0) {
    StartSilent();
    return false;
  }
  if (!AudioReady) {
    AnnounceNoSound("the sound system did not start");
    StartSilent();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = Format.rate_hz;
  want.format = Format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = Uint8(Format.channels);
  want.samples = Uint16(BlockFrames(Format.rate_hz));
  want.callback = AudioCallback;
  const char* name = nullptr;
  if (format.output > 0 && format.output <= SDL_GetNumAudioDevices(0))
    name = SDL_GetAudioDeviceName(format.output - 1, 0);
  DeviceScratch.assign(size_t(want.samples) * 2, 0);
  {
    // Until it is played out, the device holds the block just rendered and,
    // on drivers with a hardware buffer, about one more.
    const char* driver = SDL_GetCurrentAudioDriver();
    bool buffered =
        !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0));
    std::lock_guard<std::mutex> lock(ClockMutex);
    LatencyFrames = int64_t(want.samples) * (buffered ? 2 : 1);
  }
  {
    QuietStandardError quiet;
    Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  }
  if (Device == 0) {
    AnnounceNoSound(SDL_GetError());
    StartSilent();
    return false;
  }
  {
    // A device someone hears sets the clock; SDL's dummy and disk drivers
    // only pace themselves in whole milliseconds, so there the timer does.
    const char* driver = SDL_GetCurrentAudioDriver();
    std::lock_guard<std::mutex> lock(ClockMutex);
    Heard = !(driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0));
    OutputLatencyNs = DriverLatencyNs(driver, want.samples, Format.rate_hz);
  }
  // On PulseAudio the server says what it holds; until it has, the model.
  const char* driver = SDL_GetCurrentAudioDriver();
  if (driver && std::strcmp(driver, "pulseaudio") == 0) StartServerLatency();
  SDL_PauseAudioDevice(Device, 0);
  return true;
}

void LiveAudioStop() {
  CloseDevice();
  std::lock_guard<std::mutex> lock(AudioMutex);
  StopSilent();
  Render.store(nullptr);
}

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

void LiveAudioLock() { AudioMutex.lock(); }
void LiveAudioUnlock() { AudioMutex.unlock(); }

int LiveAudioOutputs(const char** names, int max) {
  int count = std::min(int(OutputNames.size()), max);
  for (int i = 0; i < count; ++i) names[i] = OutputNames[size_t(i)].c_str();
  return count;
}

void OpenAudio() {
  QuietStandardError quiet;
  AudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (!AudioReady) return;
  OutputNames.clear();
  const char* driver = SDL_GetCurrentAudioDriver();
  OutputNames.push_back(std::string("Default output (") + (driver ? driver : "?") + ")");
  int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    OutputNames.push_back(name ? name : "Unnamed output");
  }
}

void AudioDeviceRemoved(uint32_t device) {
  if (Device != 0 && device == Device) DeviceLost();
}

}  // namespace live
