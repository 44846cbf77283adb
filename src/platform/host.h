// The one small interface between the emulated PC and the host that runs it.
// main() picks the live host (window, sound card, real time) or the virtual
// host (frames counted, everything captured) once at start-up; the machine
// forwards its waits, its timer and its audio to whichever it is. No SDL
// types here, so a browser host can fit behind the same table.
#pragma once

#include <cstdint>

// Renders `frames` stereo 16-bit sample frames at `rate` Hz into `out`.
// Supplied by the sound kit; called from the audio thread (live) or from
// the retrace step (virtual).
using AudioRender = void (*)(int16_t* out, int frames);

struct AudioFormat {
  int rate_hz = 44100;
  int channels = 2;       // 1 or 2 on the device; rendering is always stereo
  int bits = 16;          // 8 or 16 on the device
  int output = 0;         // index into Host::audio_outputs, -1 for "No Sound"
};

struct Host {
  const char* name;
  // Busy-wait step: live pumps events, presents and sleeps to the next
  // retrace; virtual performs one retrace step.
  void (*idle)();
  void (*wait_retrace)();
  void (*delay_ms)(uint32_t delay_ms);
  void (*pace)();
  // The 70 Hz retrace routine (FrameTick via the sound kit).
  void (*start_timer)(void (*routine)());
  void (*stop_timer)();
  // Audio: opens the output and starts pulling samples; false when no
  // device could be opened (the kit then runs as "No Sound").
  bool (*audio_start)(const AudioFormat& format, AudioRender render);
  void (*audio_stop)();
  // Sample frames the listener has heard so far at the render rate (live:
  // rendered minus what is still queued in the device; virtual: rendered).
  int64_t (*audio_heard_frames)();
  // Locks serialising the render call with reads of the music's state.
  void (*audio_lock)();
  void (*audio_unlock)();
  // Audio output names for the set-up dialogue; count via return.
  int (*audio_outputs)(const char** names, int max);
  // Called once by Halt after the machine is back in text mode: finish files,
  // close the window. Returns the exit code: the demo's own, or a non-zero
  // one when an output file could not be finished after a clean run.
  int (*shutdown)(int code);
  // True when a person can answer the sound set-up dialogue.
  bool interactive;
};

// The chosen host; set by main() before the demo starts.
extern const Host* ActiveHost;

// Built-in hosts.
const Host* VirtualHost();
// The live host opens its window first; null (a line on standard error says
// why) when none can be opened.
const Host* LiveHost();
