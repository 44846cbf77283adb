// The arithmetic of the live host that needs no window, sound card or clock:
// key codes, the sample conversion for the device, the 70 Hz timeline, the
// heard position of the sound, the letterboxed picture, the choice of frame
// at each display refresh and the clock the sound sets.
#pragma once

#include <cstdint>

// PC scan code set 1 make code of an SDL scancode (a USB usage id), 0 when
// the PC keyboard had no such key. Keys of the grey block (arrows, Home...)
// give the codes of their keypad twins, without the E0h prefix.
uint8_t PcScanCode(int sdl_scancode);

// Converts `frames` stereo 16-bit frames into the device's format: 1 or 2
// channels (mono is the mean of left and right), 16-bit signed native or
// 8-bit unsigned. `out` holds frames * channels * bits / 8 bytes.
void ConvertSamples(const int16_t* stereo, int frames, int channels, int bits, void* out);

// The gain of a volume in dB as a 16.16 fixed-point factor (0 dB: 65536),
// and that gain applied to 16-bit samples, clipped to their range.
int32_t VolumeGain(int volume_db);
void ApplyGain(int16_t* samples, int count, int32_t gain);

// Nanoseconds from the start of the timeline to retrace n (n / 70 s),
// exact so that deadlines never drift.
inline int64_t RetraceDeadlineNs(int64_t n) { return n * 1000000000 / 70; }

// The sample frame the listener hears: the device took everything rendered
// up to `rendered` at its last callback, `latency` of it still waiting in its
// buffers, and `elapsed` frames of time have passed since. Never past what
// was rendered, never before the start of the queued part.
int64_t HeardFrame(int64_t rendered, int64_t latency, int64_t elapsed);

// The area of an output of w x h pixels that shows the 4:3 picture: as large
// as fits, centred, the rest black.
struct ViewRect {
  int x, y, w, h;
};
ViewRect LetterboxRect(int w, int h);
// The same for strict integer scaling: the picture's rows a whole multiple
// of the 200 (the largest that fits, at least 1), its width 4:3 of that
// height (or the output's width, should that be less), centred.
ViewRect IntegerRect(int w, int h);

// Sharp scaling of `source` pixels onto `output` pixels along one axis: the
// picture is first enlarged by the largest whole factor that fits, then
// scaled the rest of the way with a linear blend, so every pixel stays crisp
// and only the seams between two source pixels are mixed. Output pixel i
// shows source pixel `first` blended with `first` + 1 by weight/256.
struct ScaleTap {
  int first;
  int weight;  // 0..255, the share of pixel first + 1
};
ScaleTap SharpTap(int i, int source, int output);

// The displayed frame a display refresh shows: the newest whose retrace
// came at or before the refresh. Retrace n of the demo came at
// first_retrace_ns + n x retrace_period_ns; before the first, -1. The live
// window presents, at each refresh, the frame this names.
int64_t FrameAtRefresh(int64_t refresh_ns, int64_t first_retrace_ns, int64_t retrace_period_ns);

// The heard clock: the wall time (ns) at which the device's frame 0 would
// be handed to it, seen from its callbacks. Each callback at `now_ns`
// handing over the block that begins at `first_frame` gives one sighting. A callback is never early but often woken late (the
// more so on a busy machine), so the clock is an eighth of the way up the
// last kCount sightings: the on-time ones, with one early outlier or three
// left out. A wake later than the device's buffer lasts runs it dry, and
// the sound server then plays the device's frames that much later for
// good: every sighting after it is late by the gap. Once the last kRecent
// sightings are all later than the clock by more than kStepNs, those
// before them no longer say when the device plays, and only the last
// kRecent are kept.
struct HeardSightings {
  static constexpr int kCount = 128;  // 1.5 s of 512-frame blocks
  static constexpr int kRecent = 16;  // 0.19 s of them
  static constexpr int64_t kStepNs = 2000000;
  int64_t ns[kCount];
  int filled = 0;
  int next = 0;
};
void AddHeardSighting(HeardSightings& s, int64_t now_ns, int64_t first_frame, int rate_hz);
// The clock from the sightings; false before the first.
bool HeardOrigin(const HeardSightings& s, int64_t& origin_ns);
// Where the music stands after the virtual clock's retrace step r, the
// music having started at retrace `music_start` (its step rendered nothing):
// the first sample frame of step r + 1.
inline int64_t RetraceSampleFrame(int64_t r, int64_t music_start, int rate_hz) {
  return r * rate_hz / 70 - music_start * rate_hz / 70;
}
