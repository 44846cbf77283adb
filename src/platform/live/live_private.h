// What the live host's pieces share: the timeline (timer.cpp), the sound
// device (audio.cpp) and its silent stand-in (silent.cpp), the window
// (window.cpp) and the events (input.cpp), put together by host.cpp.
// Private to src/platform/live.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/host.h"

namespace live {

using Clock = std::chrono::steady_clock;

// ---- timer.cpp ------------------------------------------------------------------

// The 70 Hz timeline thread: started when the host opens, stopped (joined)
// by its shutdown.
void StartTimeline();
void StopTimeline();
// The main thread's waits: until the next retrace has passed or `until`
// (at most 100 ms without one), whichever is first.
void SleepToRetrace(Clock::time_point until);
void SleepToRetrace();
// The host table's retrace routine entries: the routine the timeline calls.
void LiveStartTimer(void (*routine)());
void LiveStopTimer();

// ---- audio.cpp ------------------------------------------------------------------

// SDL's audio subsystem and the output names; called once as the host opens.
void OpenAudio();
// The host table's audio entries.
bool LiveAudioStart(const AudioFormat& format, AudioRender render);
void LiveAudioStop();
int64_t LiveHeardFrames();
void LiveAudioLock();
void LiveAudioUnlock();
int LiveAudioOutputs(const char** names, int max);
// An output went away (an SDL event, from input.cpp): if it was ours, the
// music goes on silently.
void AudioDeviceRemoved(uint32_t device);

// The render and its clock, shared by the device's callback and the silent
// renderer.
extern std::mutex AudioMutex;  // serialises the render with the kit's reads
extern std::atomic<AudioRender> Render;
extern AudioFormat Format;     // of the open output
extern std::mutex ClockMutex;
extern int64_t RenderedFrames;  // (ClockMutex) frames rendered since the start
extern int64_t LatencyFrames;   // (ClockMutex) of them still queued in the device
// Counts frames just rendered and handed over (takes ClockMutex).
void CountRendered(int frames);

// ---- silent.cpp -----------------------------------------------------------------

// "No Sound": the timeline renders the music at real-time pace with nothing
// to hear it. Started by audio.cpp when there is no device or it is lost;
// stopped with AudioMutex held; stepped by the timer thread every retrace.
void StartSilent();
void StopSilent();
void SilentRenderStep();

// ---- window.cpp -----------------------------------------------------------------

// Opens the window as the options ask, or runs without a picture (a message
// says why); closed by the shutdown.
void OpenWindow();
void CloseWindow();
bool WindowOpen();
// Shows the emulated screen when it changed; called by every wait.
void Present();
// F11 / Alt+Enter.
void ToggleFullscreen();
// The window was exposed or resized: the next Present draws it whole.
void WindowExposed();

// ---- input.cpp ------------------------------------------------------------------

// Handles window and key events and a pending Ctrl+C / termination request
// (which ends the run through Halt); called by every wait.
void PumpEvents();
// Ctrl+C and SIGTERM noted for PumpEvents, from host open to shutdown.
void CatchInterrupts();
void ReleaseInterrupts();

}  // namespace live
