// The live host: the emulated PC in a window, with real sound and real time.
//
// Threads:
//   main     the demo; pumps window events, presents frames, sleeps in waits
//   timer    the 70 Hz retrace timeline on absolute deadlines; calls the
//            retrace routine between StartTimer and StopTimer, and renders
//            the music silently when there is no sound device
//   audio    SDL's callback: renders the music and converts it for the device
//
// The 320x200 picture is shown at 4:3 (pixels 1.2 times as tall as wide),
// letterboxed and sharp-scaled into the window's surface. F11 or
// Alt+Enter toggles full screen, F12 writes a screenshot (raw and 4:3) where
// the program was started. Closing the window ends the run with code 0,
// Ctrl+C with 130 (SIGTERM 143), in the same orderly way as the fatal stop.
#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/live.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/screen.h"

// ---- Arithmetic ------------------------------------------------------------------------

uint8_t PcScanCode(int sdl_scancode) {
  // Indexed by USB usage id (SDL_Scancode) from 4 (A) to 101.
  static constexpr uint8_t kCodes[102] = {
      // 0..3: none; 4..29: A..Z
      0, 0, 0, 0, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
      // 30..39: 1..9, 0
      0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
      // Enter, Esc, Backspace, Tab, Space
      0x1C, 0x01, 0x0E, 0x0F, 0x39,
      // - = [ ] \ # ; ' ` , . / and Caps Lock
      0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A,
      // F1..F12
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
      // Print Screen, Scroll Lock, Pause; Insert, Home, Page Up, Delete, End, Page Down
      0, 0x46, 0, 0x52, 0x47, 0x49, 0x53, 0x4F, 0x51,
      // Right, Left, Down, Up; Num Lock, keypad / * - + Enter
      0x4D, 0x4B, 0x50, 0x48, 0x45, 0x35, 0x37, 0x4A, 0x4E, 0x1C,
      // keypad 1..9, 0, .; the key left of Z; Application
      0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53, 0x56, 0};
  if (sdl_scancode >= 0 && sdl_scancode < int(sizeof kCodes)) return kCodes[sdl_scancode];
  switch (sdl_scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return 0x38;
    default:
      return 0;
  }
}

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

int64_t HeardFrame(int64_t rendered, int64_t latency, int64_t elapsed) {
  int64_t start = rendered - latency;
  int64_t heard = start + std::clamp<int64_t>(elapsed, 0, latency);
  return heard < 0 ? 0 : heard;
}

ScaleTap SharpTap(int i, int source, int output) {
  int factor = output / source > 0 ? output / source : 1;
  // Centre of output pixel i in the enlarged picture, in 1/256 units.
  int64_t big = int64_t(source) * factor;
  int64_t t = ((2 * int64_t(i) + 1) * big * 256) / (2 * int64_t(output)) - 128;
  if (t < 0) t = 0;
  int64_t k = t >> 8;                  // enlarged pixel left of the centre
  int frac = int(t & 255);
  int first = int(k / factor);
  if (k + 1 >= big || (k + 1) / factor == first) return {first, 0};
  return {first, frac};
}

ViewRect LetterboxRect(int w, int h) {
  ViewRect r{0, 0, w, h};
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    r.w = h * 4 / 3;
  } else {
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

namespace {

using Clock = std::chrono::steady_clock;

// ---- The 70 Hz timeline ------------------------------------------------------------------

// Never destroyed: should the process end without the host's shutdown (a
// library calling exit), the thread simply ends with it.
std::thread* TimerThread = nullptr;
std::mutex TimerMutex;
std::condition_variable TimerWake;    // the timer thread: quit
std::condition_variable RetraceSeen;  // waiters: a retrace has passed
int64_t Retraces = 0;                 // retraces since start-up (TimerMutex)
bool TimerQuit = false;               // (TimerMutex)
std::mutex RoutineMutex;              // held while the retrace routine runs
std::atomic<void (*)()> Routine{nullptr};

// A stall of more than this many frames (a suspended process, a debugger)
// restarts the timeline instead of firing the missed retraces all at once.
constexpr int kMaxCatchUpFrames = 7;

void SilentRenderStep();

void TimerLoop() {
  Clock::time_point base = Clock::now();
  int64_t n = 0;
  std::unique_lock<std::mutex> lock(TimerMutex);
  while (!TimerQuit) {
    Clock::time_point deadline = base + std::chrono::nanoseconds(RetraceDeadlineNs(n + 1));
    if (TimerWake.wait_until(lock, deadline, [] { return TimerQuit; })) break;
    ++n;
    lock.unlock();
    Clock::time_point now = Clock::now();
    if (now - deadline > std::chrono::nanoseconds(RetraceDeadlineNs(kMaxCatchUpFrames))) {
      base = now;
      n = 0;
    }
    {
      std::lock_guard<std::mutex> routine_lock(RoutineMutex);
      if (void (*routine)() = Routine.load()) routine();
    }
    SilentRenderStep();
    lock.lock();
    ++Retraces;
    RetraceSeen.notify_all();
  }
}

// Sleeps until the next retrace has passed or `until`, whichever is first.
void SleepToRetrace(Clock::time_point until) {
  std::unique_lock<std::mutex> lock(TimerMutex);
  int64_t seen = Retraces;
  RetraceSeen.wait_until(lock, until, [seen] { return Retraces != seen || TimerQuit; });
}

void SleepToRetrace() { SleepToRetrace(Clock::now() + std::chrono::milliseconds(100)); }

// ---- Sound -------------------------------------------------------------------------------

// Serialises the music's render with the sound kit's reads of its state.
std::mutex AudioMutex;
std::atomic<AudioRender> Render{nullptr};
AudioFormat Format;       // of the open output (main thread)
bool AudioReady = false;  // SDL's audio subsystem is up
SDL_AudioDeviceID Device = 0;
std::vector<int16_t> DeviceScratch;  // the callback's stereo block
std::vector<std::string> OutputNames;

// The heard position: frames rendered so far, when the last block was
// handed to the device, and how much of it is still queued there.
std::mutex ClockMutex;
int64_t RenderedFrames = 0;      // (ClockMutex)
Clock::time_point LastHandOver;  // (ClockMutex)
int64_t LatencyFrames = 0;       // (ClockMutex)
std::atomic<int64_t> LastHeard{0};

// Without a device the timer thread renders the music at real-time pace,
// silently, so the music's rows and clock run as they would with sound.
std::atomic<bool> Silent{false};
int64_t SilentStartFrames = 0;       // (AudioMutex) rendered when it began
int64_t SilentRetraces = 0;          // (AudioMutex) retraces since it began
std::vector<int16_t> SilentScratch;  // (AudioMutex)

void CountRendered(int frames) {
  std::lock_guard<std::mutex> lock(ClockMutex);
  RenderedFrames += frames;
  LastHandOver = Clock::now();
}

void SilentRenderStep() {
  if (!Silent.load()) return;
  std::lock_guard<std::mutex> lock(AudioMutex);
  AudioRender render = Render.load();
  if (!Silent.load() || !render) return;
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

void AudioCallback(void*, Uint8* stream, int bytes) {
  int frame_bytes = Format.channels * Format.bits / 8;
  int frames = bytes / frame_bytes;
  int16_t* block = DeviceScratch.data();
  frames = std::min(frames, int(DeviceScratch.size() / 2));
  {
    std::lock_guard<std::mutex> lock(AudioMutex);
    AudioRender render = Render.load();
    if (render) {
      render(block, frames);
    } else {
      std::fill(block, block + frames * 2, int16_t(0));
    }
  }
  ConvertSamples(block, frames, Format.channels, Format.bits, stream);
  int written = frames * frame_bytes;
  if (written < bytes)
    std::memset(stream + written, Format.bits == 8 ? 0x80 : 0, size_t(bytes - written));
  CountRendered(frames);
}

// A power of two near 1/86 s, so the heard row is never more than a block
// or two behind.
int BlockFrames(int rate_hz) {
  int frames = 64;
  while (frames * 86 < rate_hz) frames *= 2;
  return frames;
}

// The sound library below SDL reports a missing card with many lines of its
// own on standard error; the demo says it once, in its own words.
struct QuietStandardError {
  int saved = -1;
  QuietStandardError() {
    std::fflush(stderr);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0) return;
    saved = dup(STDERR_FILENO);
    dup2(null_fd, STDERR_FILENO);
    close(null_fd);
  }
  ~QuietStandardError() {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
  }
};

void AnnounceNoSound(const char* why) {
  std::fprintf(stderr, "demo: no sound device (%s); the music plays silently\n", why);
}

void LiveAudioStop();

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
  SDL_PauseAudioDevice(Device, 0);
  return true;
}

void CloseDevice() {
  if (Device == 0) return;
  SDL_CloseAudioDevice(Device);
  Device = 0;
}

void LiveAudioStop() {
  CloseDevice();
  std::lock_guard<std::mutex> lock(AudioMutex);
  Silent.store(false);
  Render.store(nullptr);
}

// The device went away mid-run: the music goes on silently, in time.
void DeviceLost() {
  CloseDevice();
  std::fprintf(stderr, "demo: the sound device was lost; the music plays on silently\n");
  if (Render.load()) StartSilent();
}

int64_t LiveHeardFrames() {
  int64_t heard;
  {
    std::lock_guard<std::mutex> lock(ClockMutex);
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

void LiveAudioLock() { AudioMutex.lock(); }
void LiveAudioUnlock() { AudioMutex.unlock(); }

int LiveAudioOutputs(const char** names, int max) {
  int count = std::min(int(OutputNames.size()), max);
  for (int i = 0; i < count; ++i) names[i] = OutputNames[size_t(i)].c_str();
  return count;
}

// ---- The window --------------------------------------------------------------------------

SDL_Window* Window = nullptr;
ScreenImage Picture;
bool Fullscreen = false;
bool MustPresent = true;
// What the window shows now, to tell when the emulated screen has changed.
uint32_t ShownGeneration = 0;
bool ShownGraphics = false;
uint8_t ShownVideo[64000];
uint8_t ShownDac[768];
// Source columns and rows of every column and row of the view, for the
// picture's size now.
std::vector<ScaleTap> ColumnTaps, RowTaps;
int TapsWidth = 0, TapsHeight = 0;
// Keys the host took for itself, so their release does not reach the PC.
bool HostKey[SDL_NUM_SCANCODES];

std::atomic<int> InterruptCode{0};

void OnSignal(int signal_number) { InterruptCode.store(signal_number == SIGINT ? 130 : 143); }

bool ScreenChanged() {
  if (MustPresent || Pc.generation.load() != ShownGeneration || Pc.graphics_mode != ShownGraphics)
    return true;
  if (!Pc.graphics_mode) return false;
  return std::memcmp(ShownVideo, Pc.video, sizeof ShownVideo) != 0 ||
         std::memcmp(ShownDac, Pc.dac, sizeof ShownDac) != 0;
}

uint32_t Pack(const SDL_PixelFormat* f, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(r) << f->Rshift) | (uint32_t(g) << f->Gshift) | (uint32_t(b) << f->Bshift) |
         f->Amask;
}

// One source row in the surface's pixel format: graphics mode straight from
// video memory through the DAC, text mode from the composed picture.
void SourceRow(const SDL_PixelFormat* f, const uint32_t* palette, int row, uint32_t* out) {
  if (Pc.graphics_mode) {
    const uint8_t* src = Pc.video + row * 320;
    for (int x = 0; x < 320; ++x) out[x] = palette[src[x]];
  } else {
    const uint8_t* src = Picture.rgb.data() + size_t(row) * Picture.width * 3;
    for (int x = 0; x < Picture.width; ++x, src += 3) out[x] = Pack(f, src[0], src[1], src[2]);
  }
}

// a and b mixed by weight/256, each of the four bytes on its own.
uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  uint32_t keep = uint32_t(256 - weight), take = uint32_t(weight);
  uint32_t even = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * take) >> 8) & 0x00FF00FF;
  uint32_t odd = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * take) & 0xFF00FF00;
  return even | odd;
}

// Whole-factor widening needs no taps: each source pixel `factor` times.
int ColumnFactor = 0;  // 0 when the columns need blending

// Two rows mixed byte by byte (a loop the compiler turns into vector code).
void BlendBytes(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, size_t count) {
  const uint16_t keep = uint16_t(256 - weight), take = uint16_t(weight);
  for (size_t i = 0; i < count; ++i) out[i] = uint8_t((a[i] * keep + b[i] * take) >> 8);
}

// One source row widened to the view: crisp columns, seams blended.
void WidenRow(const uint32_t* line, uint32_t* out, int count) {
  if (ColumnFactor > 0) {
    for (int i = 0, n = count / ColumnFactor; i < n; ++i) {
      uint32_t pixel = line[i];
      for (int k = 0; k < ColumnFactor; ++k) *out++ = pixel;
    }
    return;
  }
  const ScaleTap* tap = ColumnTaps.data();
  for (int x = 0; x < count; ++x) {
    uint32_t a = line[tap[x].first];
    out[x] = tap[x].weight ? Blend(a, line[tap[x].first + 1], tap[x].weight) : a;
  }
}

// Sharp scaling of the screen into the view of a 32-bit window surface:
// each source row is converted and widened once; rows that repeat one
// source row are copied, seam rows are blended from two.
void ScaleInto(SDL_Surface* surface, const ViewRect& view, int width, int height) {
  const SDL_PixelFormat* f = surface->format;
  uint32_t palette[256];
  if (Pc.graphics_mode) {
    for (int i = 0; i < 256; ++i) {
      auto widen = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
      palette[i] =
          Pack(f, widen(Pc.dac[i * 3]), widen(Pc.dac[i * 3 + 1]), widen(Pc.dac[i * 3 + 2]));
    }
  }
  if (TapsWidth != width || TapsHeight != height || int(ColumnTaps.size()) != view.w ||
      int(RowTaps.size()) != view.h) {
    ColumnTaps.resize(size_t(view.w));
    RowTaps.resize(size_t(view.h));
    for (int x = 0; x < view.w; ++x) ColumnTaps[size_t(x)] = SharpTap(x, width, view.w);
    for (int y = 0; y < view.h; ++y) RowTaps[size_t(y)] = SharpTap(y, height, view.h);
    TapsWidth = width;
    TapsHeight = height;
    ColumnFactor = view.w % width == 0 ? view.w / width : 0;
  }
  static uint32_t line[kTextColumns * 8];
  static std::vector<uint32_t> wide_a, wide_b;
  wide_a.resize(size_t(view.w));
  wide_b.resize(size_t(view.w));
  int wide_a_row = -1, wide_b_row = -1;
  uint8_t* base =
      static_cast<uint8_t*>(surface->pixels) + size_t(view.y) * surface->pitch + size_t(view.x) * 4;
  auto widened = [&](int source_row, std::vector<uint32_t>& into, int& held) {
    if (held != source_row) {
      SourceRow(f, palette, source_row, line);
      WidenRow(line, into.data(), view.w);
      held = source_row;
    }
    return into.data();
  };
  for (int y = 0; y < view.h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * surface->pitch);
    ScaleTap tap = RowTaps[size_t(y)];
    // Keep the two widened rows in a and b by parity so a seam row finds both.
    auto& slot_first = (tap.first & 1) ? wide_b : wide_a;
    int& held_first = (tap.first & 1) ? wide_b_row : wide_a_row;
    const uint32_t* top = widened(tap.first, slot_first, held_first);
    if (tap.weight == 0) {
      std::memcpy(row, top, size_t(view.w) * 4);
      continue;
    }
    auto& slot_next = (tap.first & 1) ? wide_a : wide_b;
    int& held_next = (tap.first & 1) ? wide_a_row : wide_b_row;
    const uint32_t* bottom = widened(tap.first + 1, slot_next, held_next);
    BlendBytes(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom),
               tap.weight, reinterpret_cast<uint8_t*>(row), size_t(view.w) * 4);
  }
}

void Present() {
  if (!Window || !ScreenChanged()) return;
  SDL_Surface* surface = SDL_GetWindowSurface(Window);
  if (!surface) return;
  bool whole = MustPresent;
  MustPresent = false;
  ShownGeneration = Pc.generation.load();
  ShownGraphics = Pc.graphics_mode;
  if (ShownGraphics) {
    std::memcpy(ShownVideo, Pc.video, sizeof ShownVideo);
    std::memcpy(ShownDac, Pc.dac, sizeof ShownDac);
  }
  ViewRect view = LetterboxRect(surface->w, surface->h);
  SDL_Rect dst{view.x, view.y, view.w, view.h};
  if (view.w <= 0 || view.h <= 0) return;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->BytesPerPixel == 4) {
    int width = 320, height = 200;
    if (!ShownGraphics) {
      ComposeScreen(Picture);
      width = Picture.width;
      height = Picture.height;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScaleInto(surface, view, width, height);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    ComposeScreen(Picture);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(Picture.rgb.data(), Picture.width, Picture.height, 24,
                                           Picture.width * 3, SDL_PIXELFORMAT_RGB24);
    if (source) {
      SDL_BlitScaled(source, nullptr, surface, &dst);
      SDL_FreeSurface(source);
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(Window);
  } else {
    SDL_UpdateWindowSurfaceRects(Window, &dst, 1);
  }
}

void ToggleFullscreen() {
  if (!Window) return;
  Fullscreen = !Fullscreen;
  SDL_SetWindowFullscreen(Window, Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  MustPresent = true;
}

// shot-NNNN.png (the screen as it is: 320x200, or 640x400 in text mode) and
// shot-NNNN-4x3.png (five times as wide and six times as tall: 1600x1200)
// in the directory the program was started from.
void Screenshot() {
  std::string dir = Options.start_dir.empty() ? std::string(".") : Options.start_dir;
  std::string raw_path, wide_path;
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/shot-%04d", n);
    raw_path = dir + name + ".png";
    wide_path = dir + name + "-4x3.png";
    if (access(raw_path.c_str(), F_OK) != 0 && access(wide_path.c_str(), F_OK) != 0) break;
    raw_path.clear();
  }
  if (raw_path.empty()) {
    std::fprintf(stderr, "demo: no free screenshot name left in %s\n", dir.c_str());
    return;
  }
  ScreenImage raw, wide;
  ComposeScreen(raw);
  ScaleImage(raw, 5, 6, wide);
  if (WritePng(raw_path.c_str(), raw) && WritePng(wide_path.c_str(), wide)) {
    std::fprintf(stderr, "demo: screenshot %s\n", raw_path.c_str());
  } else {
    std::fprintf(stderr, "demo: cannot write the screenshot %s\n", raw_path.c_str());
  }
}

void HandleKey(const SDL_KeyboardEvent& key) {
  if (key.repeat) return;
  SDL_Scancode sc = key.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  bool down = key.type == SDL_KEYDOWN;
  if (down) {
    bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
    if (sc == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
      HostKey[sc] = true;
      ToggleFullscreen();
      return;
    }
    if (sc == SDL_SCANCODE_F12) {
      HostKey[sc] = true;
      Screenshot();
      return;
    }
  } else if (HostKey[sc]) {
    HostKey[sc] = false;
    return;
  }
  if (uint8_t code = PcScanCode(sc)) KeyboardQueue(down ? code : uint8_t(code | 0x80));
}

void PumpEvents() {
  if (int code = InterruptCode.load()) Halt(code);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        Halt(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Halt(0);
        MustPresent = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(event.key);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture && Device != 0 && event.adevice.which == Device) DeviceLost();
        break;
      default:
        break;
    }
  }
}

// ---- The host's table ---------------------------------------------------------------------

void LiveIdle() {
  PumpEvents();
  Present();
  SleepToRetrace();
}

void LiveWaitRetrace() { LiveIdle(); }

void LiveDelay(uint32_t delay_ms) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(delay_ms);
  while (Clock::now() < end) {
    PumpEvents();
    Present();
    SleepToRetrace(end);
  }
}

void LivePace() {
  if (Options.pace_period) LiveWaitRetrace();
}

void LiveStartTimer(void (*routine)()) {
  std::lock_guard<std::mutex> lock(RoutineMutex);
  Routine.store(routine);
}

void LiveStopTimer() {
  std::lock_guard<std::mutex> lock(RoutineMutex);
  Routine.store(nullptr);
}

int LiveShutdown(int code) {
  LiveStopTimer();
  {
    std::lock_guard<std::mutex> lock(TimerMutex);
    TimerQuit = true;
  }
  TimerWake.notify_all();
  RetraceSeen.notify_all();
  if (TimerThread && TimerThread->joinable()) TimerThread->join();
  LiveAudioStop();
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
  SDL_Quit();
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  return code;
}

Host LiveHostTable = {
    "live",         LiveIdle,        LiveWaitRetrace,  LiveDelay,     LivePace,
    LiveStartTimer, LiveStopTimer,   LiveAudioStart,   LiveAudioStop, LiveHeardFrames,
    LiveAudioLock,  LiveAudioUnlock, LiveAudioOutputs, LiveShutdown,  false};

void OpenWindow() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "demo: no window (%s); running without a picture\n", SDL_GetError());
    return;
  }
  // Without a display SDL falls back to drivers whose windows nobody sees.
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0)) {
    std::fprintf(stderr, "demo: no display to open a window on; running without a picture\n");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  int scale = Options.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    // The largest whole factor that leaves a third of the desktop free, at
    // least 2: a window, not a full screen (F11 gives that).
    scale = std::max(2, std::min(usable.w * 2 / 3 / 320, usable.h * 2 / 3 / 240));
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (Options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  Fullscreen = Options.fullscreen;
  Window = SDL_CreateWindow("morvademo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            320 * scale, 240 * scale, flags);
  if (!Window) {
    std::fprintf(stderr, "demo: no window (%s); running without a picture\n", SDL_GetError());
    return;
  }
  SDL_SetWindowMinimumSize(Window, 320, 240);
  if (!SDL_GetWindowSurface(Window)) {
    std::fprintf(stderr, "demo: the window cannot be drawn (%s); running without a picture\n",
                 SDL_GetError());
    SDL_DestroyWindow(Window);
    Window = nullptr;
    return;
  }
  SDL_ShowCursor(SDL_DISABLE);
}

void ListOutputs() {
  OutputNames.clear();
  const char* driver = SDL_GetCurrentAudioDriver();
  OutputNames.push_back(std::string("Default output (") + (driver ? driver : "?") + ")");
  int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    OutputNames.push_back(name ? name : "Unnamed output");
  }
}

void OpenLiveHost() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The picture is scaled here and handed to the window as it is: a 320x200
  // source needs no graphics card, and starts at once.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "demo: SDL does not start (%s)\n", SDL_GetError());
  }
  OpenWindow();
  {
    QuietStandardError quiet;
    AudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (AudioReady) ListOutputs();
  }
  LiveHostTable.interactive = Window != nullptr;

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  TimerThread = new std::thread(TimerLoop);
}

}  // namespace

const Host* LiveHost() {
  static bool opened = false;
  if (!opened) {
    opened = true;
    OpenLiveHost();
  }
  return &LiveHostTable;
}
