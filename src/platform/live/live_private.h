// What the live host's pieces share: the timeline (timer.cpp), the sound
// device (audio.cpp) and its silent stand-in (silent.cpp), the window
// (window.cpp) and the events (input.cpp), put together by host.cpp.
// Private to src/platform/live.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"

struct SDL_Window;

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
// The demo's time in displayed frames R: counted by the timeline while the
// demo runs in real time, by the jump's steps while it jumps; it stands
// still while the timeline is held and while the set-up dialogue shows.
extern std::atomic<int64_t> DemoFrames;
// Held (paused or jumping): the timeline calls no routine and counts no
// demo time, the silent renderer rests and the device plays silence. On
// release the deadlines start afresh from now. Called by the main thread.
void HoldTimeline(bool held);
bool TimelineHeld();
// One call of the retrace routine on the calling thread: a jump's step.
void RunRoutineOnce();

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
// A jump's share of the music: renders `frames` and throws them away; they
// count as heard (takes AudioMutex, then ClockMutex).
void RenderAndDiscard(int frames);
// The gain of the sound heard: 3 dB steps from 0 (full), or muted. Never
// touches what the music renders for anything else.
void SetVolume(int volume_db, bool muted);
// The format of the open output (the set-up dialogue's choice), kept for
// a restart.
AudioFormat OpenedFormat();

// ---- silent.cpp -----------------------------------------------------------------

// "No Sound": the timeline renders the music at real-time pace with nothing
// to hear it. Started by audio.cpp when there is no device or it is lost;
// stopped with AudioMutex held; stepped by the timer thread every retrace.
void StartSilent();
void StopSilent();
void SilentRenderStep();
// After a hold: in time again from where the music stands.
void RebaseSilent();

// ---- window.cpp -----------------------------------------------------------------

// Opens the window as the options ask; false, with a line that says why and
// points at the headless outputs, when none can be opened. Closed by the
// shutdown.
bool OpenWindow();
void CloseWindow();
bool WindowOpen();
// True once the display's connection broke (the window killed from outside):
// the shutdown then asks nothing more of it.
bool DisplayLost();
// Shows the emulated screen when it changed; called by every wait.
void Present();
// F11 / Alt+Enter.
void ToggleFullscreen();
// The window's title (UTF-8), set when it differs from the one shown.
void SetWindowTitle(const std::string& title);
// Where the window is and how large, and whether it is full screen: kept
// by a restart. False without a window.
struct WindowPlace {
  int x = 0, y = 0, w = 0, h = 0;
  bool fullscreen = false;
};
bool GetWindowPlace(WindowPlace& place);
// The place the next OpenWindow takes instead of the options' (a restart).
void KeepWindowPlace(const WindowPlace& place);
// The window was exposed or resized: the next Present draws it whole.
void WindowExposed();

// ---- icon.cpp -------------------------------------------------------------------

// Gives the window the program's icon, drawn from the title picture as the
// desktop's and the Windows programs' are (X11's _NET_WM_ICON, the title
// bar and task bar elsewhere). Called by OpenWindow once the window exists.
void SetProgramIcon(SDL_Window* window);

// ---- screenshot_place.cpp --------------------------------------------------------

// Where F12's screenshots go: the directory the program was started from
// when it can be written and is neither a file system's root nor the home
// folder; else the morvademo folder in the user's Pictures folder, made
// when missing. "" with `why` set when that cannot be made. Called by the
// screenshot key.
std::string ScreenshotDirectory(std::string& why);
// The title's word on the last screenshot, shown for 3 s: noted by the
// screenshot key (which updates the title), added by UpdateTitle.
void NoteScreenshot(const std::string& text);
std::string ScreenshotNotice();

// ---- host.cpp -------------------------------------------------------------------

// Stops the timeline, the sound and the window and gives SDL back; the
// host's shutdown, and the back key before it restarts the program. May be
// called again.
void CloseLiveHost();

// ---- jump.cpp -------------------------------------------------------------------

// When a jump is in progress (and no set-up dialogue shows), performs one
// retrace step of it and returns true; false when the demo runs live. The
// step: R + 1, the music's share rendered and thrown away, the retrace
// routine once, the keys now and then; nothing presented, no sleep. On the
// frame it lands on the live clock takes over and the frame is shown.
bool JumpStep();
// Ends a jump in progress where it stands (a pause during a jump).
void StopJump();

// ---- controls.cpp -------------------------------------------------------------

// The host's own keys (pause, skip, back, volume, mute): acts on a press
// and returns true when the key is one of them, so it never reaches the PC.
// Called by the key events.
bool ControlKey(int sdl_scancode, int sdl_keycode, int sdl_modifiers);
// Whether the pause key holds the demo.
bool HostPaused();
// Blocks while paused, showing the screen and handling events; returns the
// time it was paused.
Clock::duration WaitWhilePaused();
// The window title: program, scene, demo time; paused, volume.
void UpdateTitle();
// Notes the scene on screen in the test log; called by every live wait.
void NoteLiveFrame();
// The test log (MORVADEMO_HOST_LOG): one line per event of the host's own
// (and per scan code that reaches the PC), with the milliseconds since the
// program started.
void HostLog(const std::string& line);
// Reads what a restart kept, before the window opens.
void OpenControls();
// The restart record the back key writes, read into `fields` (twelve of
// them); false, with the fields not to be used, for any other text.
// Called by OpenControls.
bool ParseRestartRecord(const std::string& record, const std::vector<int*>& fields);
// The one-line hint of the keys on standard error, once the window is open
// (not again after a restart).
void AnnounceKeys();

// ---- input.cpp ------------------------------------------------------------------

// Handles window and key events and a pending Ctrl+C / termination request
// (which ends the run through Halt); called by every wait.
void PumpEvents();
// Ctrl+C and SIGTERM noted for PumpEvents, from host open to shutdown.
void CatchInterrupts();
void ReleaseInterrupts();

}  // namespace live
