// What the live host's pieces share: the timeline (timer.cpp), the sound
// device (audio.cpp) and its silent stand-in (silent.cpp), the window
// (window.cpp), its presenting (present.cpp) with its two presenters
// (gl_present.cpp with gl_calls.cpp, soft_present.cpp)
// and its on-screen display (osd.cpp), and the events (input.cpp), put
// together by host.cpp.
// Private to src/platform/live.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/live/live.h"
#include "platform/screen.h"

struct SDL_Window;
struct SDL_Surface;

namespace live {

using Clock = std::chrono::steady_clock;

// ---- timer.cpp ------------------------------------------------------------------

// The 70 Hz timeline thread: started when the host opens, stopped (joined)
// by its shutdown.
void StartTimeline();
void StopTimeline();
// The main thread's waits: until the next retrace has passed or `until`
// (at most 100 ms without one), whichever is first; true when a retrace
// passed.
bool SleepToRetrace(Clock::time_point until);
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
// When the last retrace the timeline passed was due (by the sound's clock
// or the timer's); the window logs how late it showed it.
Clock::time_point LastRetraceDue();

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

// ---- heard_clock.cpp ------------------------------------------------------------

// The music starts afresh from frame 0 (LiveAudioStart, before the device
// opens): nothing sighted, the timer the clock until a device is heard.
void RestartHeardClock();
// The device opened (`heard`: someone hears it, with the output latency
// its driver keeps, in ns) or closed (false). Called by audio.cpp.
void HeardClockOnDevice(bool heard, int64_t latency_ns);
// The output latency L of SDL's audio driver for a device block of
// `frames`, in ns, where the sound server gives no figure of its own.
int64_t DriverLatencyNs(const char* driver, int frames, int rate_hz);
// A device callback, silent ones too: at `called` it took `device_frames`
// more, of the music when `music`. Called by the callback, AudioMutex held.
void SightDevice(Clock::time_point called, int device_frames, bool music);
// When the sound sets the clock (a device that someone hears plays, and
// the device has called back since the last hold), the moment retrace r is
// due: when the first of the samples that the virtual clock renders in its
// step reaches the ear. False otherwise: the timer is the clock. Asked by the
// timeline before each retrace.
bool HeardRetraceDue(int64_t r, Clock::time_point& due);
// The heard clock starts afresh (a hold ends: the device's next callback
// sets it again). Called by the timeline's release.
void ResetHeardClock();
// The sound will set the clock but its device has not played the music
// since the start or the hold (up to 2 s): the timeline waits for it rather
// than run the picture ahead of a sound not yet heard.
bool HeardClockAwaited();
// How late the latest device callback since the last call came against the
// heard clock, in us (for the window's test log: a machine too busy for
// the sound device).
int64_t LateCallbackUs();
// The listener's own delay (the [ and ] keys, --av-offset): how much later
// than the device's output the sound is heard.
void SetAvOffset(int offset_ms);
int AvOffsetMs();
// The music's first frame of a jump step r: what is still to render for the
// music to stand where the virtual clock has it after step r (takes
// ClockMutex).
int JumpSamplesDue(int64_t r);

// ---- pulse_latency.cpp ----------------------------------------------------------

// The sound server's own account of SDL's stream on PulseAudio (or
// PipeWire's PulseAudio server): started by audio.cpp when SDL plays
// through it, stopped by the host's close. ServerLatency: the stream's
// buffer plus the sink's latency, averaged; false while unknown.
void StartServerLatency();
void StopServerLatency();
bool ServerLatency(Clock::duration& latency);
// The sink's part of it: the sound card's (the window's test log gives it,
// since a null sink's monitor hears a sample when it is rendered, before
// the sink's latency).
bool ServerSinkLatency(Clock::duration& latency);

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
// The window itself, null while none is open; whether its picture is drawn
// by GL (else by the CPU's fallback). Asked by the presenting.
SDL_Window* LiveWindow();
bool WindowOnGl();
// The fallback's window past what its scaler draws (kSoftMaxPixels):
// brought back within it, said once; true when it was (the present waits for
// the new size). Called by Present before the CPU draws.
bool FitSoftWindow(int w, int h);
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
// The window was moved (an SDL event): a restart's window is put back
// where the window stood before.
void WindowMoved();

// ---- present.cpp ----------------------------------------------------------------

// Presenting starts as the window opens: in the CRT look or not, paced to
// the display's refresh (refresh_hz, 60 when unknown) or on the timer.
void StartPresenting(bool crt, bool paced, int refresh_hz);
// The screen as the last retrace displayed it: what the window shows.
// Graphics mode: video memory and the DAC; text mode: the composed picture.
struct DisplayedScreen {
  ShownScreen screen;
  ScreenImage text;
  uint32_t serial = 0;  // moves with every change
  int64_t r = 0;        // the displayed frame
  Clock::time_point due;  // when its retrace was due
};
// A retrace passed while the demo waits (or the demo is held): what the
// screen holds now is what that retrace displayed. Called by the waits,
// the pause and a jump's landing; the demo's drawing for the next retrace
// is never shown before that retrace.
void NoteRetraceDisplayed();
// Shows the displayed screen when it changed, at the display's next
// refresh; called by every wait.
void Present();
// The time by which the window wants to present what waits (the next
// display refresh its pacing allows, an on-screen message's end), or `until`
// when that is sooner; the waits sleep to it.
Clock::time_point PresentDueBy(Clock::time_point until);
// How long after its retrace a frame reaches the screen, on average (the
// wait for the display's refresh, the draw and the swap); the sound's
// clock makes retraces due that much sooner, so the picture is seen with
// its sound.
Clock::duration PresentLatency();
// The C key: the CRT look on or off.
void ToggleLook();
bool CrtLook();
// The 4:3 screenshot (w x h) in the CRT look while it is on; false when it
// is off or cannot be drawn (the shot is then the plain enlargement).
bool LookScreenshot(int w, int h, ScreenImage& out);
// The window was exposed, resized or made full screen: the next Present
// draws it whole.
void WindowExposed();

// ---- osd.cpp --------------------------------------------------------------------

// The on-screen display's image: RGBA rows, top-down, in font pixels (8x16
// a character), empty when nothing shows; generation changes with it.
struct OsdImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t generation = 0;
};
// A line of state for 1.5 s (the controls, the look and offset keys).
void OsdMessage(const std::string& text);
// H and F1: the keys over the picture until the next key, or off again.
void OsdToggleHelp();
// Any other key takes the keys' help away.
void OsdKeyPressed();
// What shows now (a message past its time is taken away here); read by
// the presenters.
const OsdImage& OsdNow();
// When the display next changes by itself (a message's end), for the
// window's sleep.
Clock::time_point OsdChangesAt();

// ---- gl_present.cpp -------------------------------------------------------------

// The picture on the graphics card: the frame as palette indices and the
// DAC as a palette, looked up, scaled and given its look by the shared
// shader (src/platform/look/). Opened by the window on an SDL_WINDOW_OPENGL
// window; false, with the reason in `why`, where no GL context or shader
// works. `vsync`: swap interval 1 is wanted; GlVsync says whether the driver
// took it.
bool GlOpen(SDL_Window* window, bool vsync, std::string& why);
void GlClose();
bool GlVsync();
// Draws the screen as it is now into `view` of a w x h drawable, the rest
// black, with the overlay at the picture's top left; then swaps.
void GlDraw(int w, int h, const ViewRect& view, bool crt, const DisplayedScreen& shown, const OsdImage& osd);
// The displayed screen in a look, drawn off screen into a w x h image (the
// 4:3 screenshot); false where the driver cannot draw off screen.
bool GlDrawImage(int w, int h, bool crt, const DisplayedScreen& shown, ScreenImage& out);
// Microseconds spent per presented frame since the start, in the upload,
// the draw and the swap; for the test log at the end.
std::string GlCosts();

// ---- soft_present.cpp -----------------------------------------------------------

// The fallback where no GL works: the sharp scaler on the CPU into the
// window's surface, with the overlay. The largest surface it draws is
// kSoftMaxPixels; a window past it is brought back within it.
inline constexpr int64_t kSoftMaxPixels = int64_t(7680) * 4320;
void SoftDraw(SDL_Surface* surface, const ViewRect& view, bool whole, const DisplayedScreen& shown,
              const OsdImage& osd);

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
// A jump landed on `scene` (its name, or empty): a skip's landing names it
// on the on-screen display. Called by the jump's landing.
void NoteLanding(const std::string& scene);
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
bool HostLogging();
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
