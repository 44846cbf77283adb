// The live host: the emulated PC in a window, with real sound and real time.
// This file opens the pieces and fills the host table; each piece is its own
// file:
//   timer.cpp   the 70 Hz retrace timeline on absolute deadlines (its thread
//               calls the retrace routine between StartTimer and StopTimer)
//   audio.cpp   SDL's audio callback (its thread renders the music and
//               converts it for the device) and the heard clock
//   silent.cpp  "No Sound": the music rendered in time with no device
//   window.cpp  the window and the sharp scaler
//   input.cpp   keys, screenshots, closing the window and signals
// The main thread runs the demo; its waits pump events, present the screen
// and sleep to the next retrace.
#include <SDL.h>

#include "platform/live/live_private.h"
#include "platform/pc.h"

namespace live {

namespace {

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

int LiveShutdown(int code) {
  StopTimeline();
  LiveAudioStop();
  CloseWindow();
  SDL_Quit();
  ReleaseInterrupts();
  return code;
}

Host LiveHostTable = {
    "live",         LiveIdle,        LiveWaitRetrace,  LiveDelay,     LivePace,
    LiveStartTimer, LiveStopTimer,   LiveAudioStart,   LiveAudioStop, LiveHeardFrames,
    LiveAudioLock,  LiveAudioUnlock, LiveAudioOutputs, LiveShutdown,  false};

void OpenLiveHost() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The picture is scaled here and handed to the window as it is: a 320x200
  // source needs no graphics card, and starts at once.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    HostErrorLine("SDL does not start (%s)", SDL_GetError());
  }
  OpenWindow();
  OpenAudio();
  LiveHostTable.interactive = WindowOpen();
  CatchInterrupts();
  StartTimeline();
}

}  // namespace

}  // namespace live

const Host* LiveHost() {
  static bool opened = false;
  if (!opened) {
    opened = true;
    live::OpenLiveHost();
  }
  return &live::LiveHostTable;
}
