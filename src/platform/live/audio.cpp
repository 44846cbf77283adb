// The live host's sound: the SDL audio device and its callback that renders
// the music, sights the device's frames for the heard clock
// (heard_clock.cpp) and converts the block for the device.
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

namespace live {

std::mutex AudioMutex;
std::atomic<AudioRender> Render{nullptr};
AudioFormat Format;

namespace {

bool AudioReady = false;  // SDL's audio subsystem is up
SDL_AudioDeviceID Device = 0;
std::vector<int16_t> DeviceScratch;  // the callback's stereo block
std::vector<std::string> OutputNames;

// The gain of what the device plays, 65536 for full; 0 when muted.
std::atomic<int32_t> Gain{65536};
std::vector<int16_t> JumpScratch;  // (AudioMutex)

}  // namespace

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
    SightDevice(called, bytes / frame_bytes, music);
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

// The device's block: for a device someone hears, the largest power of two
// not above 1/86 s (512 frames at 44100 and 48000 Hz, 11.6 ms at 44100), so
// the sound is heard soon after it is rendered. SDL's dummy and disk drivers
// are heard by no one as they play, so there the block is the largest not
// above 1/10 s (4096 frames): each callback, wake-up and cold start of the
// mixer costs the same whatever its length, and these are an eighth as many.
int BlockFrames(int rate_hz, bool heard) {
  int per_second = heard ? 86 : 10;
  int frames = 64;
  while (frames * 2 * per_second <= rate_hz) frames *= 2;
  return frames;
}

// SDL's drivers that no one hears as they play: they pace themselves in
// whole milliseconds.
bool UnheardDriver(const char* driver) {
  return driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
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
  HeardClockOnDevice(false, 0);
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
  RestartHeardClock();
  if (format.output < 0) {
    StartSilent();
    return false;
  }
  if (!AudioReady) {
    AnnounceNoSound("the sound system did not start");
    StartSilent();
    return false;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  bool heard = !UnheardDriver(driver);
  SDL_AudioSpec want{}, have{};
  want.freq = Format.rate_hz;
  want.format = Format.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
  want.channels = Uint8(Format.channels);
  want.samples = Uint16(BlockFrames(Format.rate_hz, heard));
  want.callback = AudioCallback;
  const char* name = nullptr;
  if (format.output > 0 && format.output <= SDL_GetNumAudioDevices(0))
    name = SDL_GetAudioDeviceName(format.output - 1, 0);
  DeviceScratch.assign(size_t(want.samples) * 2, 0);
  {
    // Until it is played out, the device holds the block just rendered and,
    // on drivers with a hardware buffer, about one more.
    std::lock_guard<std::mutex> lock(ClockMutex);
    LatencyFrames = int64_t(want.samples) * (heard ? 2 : 1);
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
  // A device someone hears sets the clock; SDL's dummy and disk drivers
  // only pace themselves in whole milliseconds, so there the timer does.
  HeardClockOnDevice(heard, heard ? DriverLatencyNs(driver, want.samples, Format.rate_hz) : 0);
  // On PulseAudio the server says what it holds; until it has, the model.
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
