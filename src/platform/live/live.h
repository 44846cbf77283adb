// The arithmetic of the live host that needs no window, sound card or clock:
// key codes, the sample conversion for the device, the 70 Hz timeline, the
// heard position of the sound and the letterboxed picture.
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
