// The live host: the emulated PC in a window, with real sound and real time.
// This file opens the pieces and fills the host table; each piece is its own
// file:
//   timer.cpp   the 70 Hz retrace timeline on absolute deadlines (its thread
//               calls the retrace routine between StartTimer and StopTimer)
//   audio.cpp   SDL's audio callback (its thread renders the music and
//               converts it for the device)
//   heard_clock.cpp  the frame heard now and when each retrace is due
//   silent.cpp  "No Sound": the music rendered in time with no device
//   window.cpp  the window: its opening, place, full screen and title
//   present.cpp presenting at the display's refresh through gl_present.cpp
//               (the looks' shader) or soft_present.cpp (the CPU's sharp
//               scaler), with osd.cpp's display over it
//   rules.cpp   the arithmetic: scaling, frame choice, the heard clock
//   input.cpp   keys, screenshots, closing the window and signals
// The main thread runs the demo; its waits pump events, present the screen
// and sleep to the next retrace.
#include <SDL.h>

#include <clocale>
#include <string>

#include "platform/jump.h"
#include "platform/live/live_private.h"
#include "platform/pc.h"

namespace live {

namespace {

// The window system takes the title as UTF-8 only when the C library's
// character type is UTF-8: the user's own if it is, else C.UTF-8.
void UseUtf8Text() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  std::string name = chosen ? chosen : "";
  if (name.find("UTF-8") == std::string::npos && name.find("utf8") == std::string::npos)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Every live wait: events, the pause, the scene on screen, the title and
// the screen, before it sleeps.
void BeforeSleep() {
  PumpEvents();
  WaitWhilePaused();
  NoteLiveFrame();
  UpdateTitle();
  Present();
}

void LiveIdle() {
  if (JumpStep()) return;
  BeforeSleep();
  if (SleepToRetrace(PresentDueBy(Clock::now() + std::chrono::milliseconds(100)))) NoteRetraceDisplayed();
}

void LiveWaitRetrace() { LiveIdle(); }

// In a jump a delay is ceil(ms x 70 / 1000) retrace steps, as under the
// virtual clock; the part of it after the jump lands is waited live.
void LiveDelay(uint32_t delay_ms) {
  int64_t left_us = int64_t(delay_ms) * 1000;
  while (left_us > 0) {
    if (Jumping() && !SetupDialogueOnScreen.load()) {
      left_us = JumpThroughDelay(left_us, JumpStep);
      continue;
    }
    Clock::time_point end = Clock::now() + std::chrono::microseconds(left_us);
    PumpEvents();
    end += WaitWhilePaused();
    NoteLiveFrame();
    UpdateTitle();
    Present();
    if (SleepToRetrace(PresentDueBy(end))) NoteRetraceDisplayed();
    left_us = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
  }
}

void LivePace() {
  if (Options.pace_period) LiveWaitRetrace();
}

int LiveShutdown(int code) {
  CloseLiveHost();
  SayStartNotReached(DemoFrames.load());
  return code;
}

Host LiveHostTable = {
    "live",         LiveIdle,        LiveWaitRetrace,  LiveDelay,     LivePace,
    LiveStartTimer, LiveStopTimer,   LiveAudioStart,   LiveAudioStop, LiveHeardFrames,
    LiveAudioLock,  LiveAudioUnlock, LiveAudioOutputs, LiveShutdown,  false};

// False when no window can be opened; SDL is shut down again then.
bool OpenLiveHost() {
  OpenControls();
  UseUtf8Text();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Where no GL opens, the CPU scales the picture into the window's own
  // surface, handed to the display as it is.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    HostErrorLine("SDL does not start (%s)", SDL_GetError());
  }
  if (!OpenWindow()) {
    SDL_Quit();
    return false;
  }
  OpenAudio();
  SetAvOffset(Options.av_offset_ms);
  LiveHostTable.interactive = WindowOpen();
  if (WindowOpen()) AnnounceKeys();
  CatchInterrupts();
  JumpAtStart();
  JumpThroughWaits(Options.scenes_given);
  // A jump from the start holds the timeline from its first retrace, so no
  // retrace counts live however late the demo takes the jump's first step.
  if (Jumping()) HoldTimeline(true);
  StartTimeline();
  return true;
}

}  // namespace

void CloseLiveHost() {
  StopTimeline();
  LiveAudioStop();
  Clock::duration server;
  if (ServerLatency(server))
    HostLog("sound server latency " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(server).count()) + " us");
  StopServerLatency();
  CloseWindow();
  if (!DisplayLost()) SDL_Quit();
  ReleaseInterrupts();
}

}  // namespace live

const Host* LiveHost() {
  static bool tried = false, opened = false;
  if (!tried) {
    tried = true;
    opened = live::OpenLiveHost();
  }
  return opened ? &live::LiveHostTable : nullptr;
}
