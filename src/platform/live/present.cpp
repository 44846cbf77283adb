// The window's presenting: the screen as the last retrace displayed it,
// shown when it changed (or the on-screen display did) at the display's next
// refresh, by the graphics card (gl_present.cpp) or the CPU
// (soft_present.cpp); and how late that is, for the sound's clock.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/pc.h"
#include "platform/screen.h"

namespace live {

namespace {

// The screen as the last retrace displayed it, and what the window shows
// of it now.
DisplayedScreen Displayed;
uint32_t ShownSerial = ~0u;
bool MustPresent = true;
uint32_t ShownOsd = 0;
bool Crt = false;
// Pacing: a present waits for the next refresh of the display, one
// refresh apart (where the driver's swap waits for it, half of one after
// the swap, so one refresh never takes two).
bool Paced = false;
int64_t RefreshNs = 1000000000 / 60;
Clock::time_point RefreshBase;
Clock::time_point NextRefresh;
bool Pending = false;
// How late after its retrace a frame reaches the screen, on average (us):
// the sound's clock makes retraces due that much sooner.
std::atomic<int64_t> PresentLateUs{0};

void PlanNextRefresh(Clock::time_point now) {
  if (GlVsync()) {
    NextRefresh = now + std::chrono::nanoseconds(RefreshNs / 2);
    return;
  }
  // The refresh at or before now counts as a retrace does: the next one is due.
  int64_t since = std::chrono::duration_cast<std::chrono::nanoseconds>(now - RefreshBase).count();
  int64_t k = FrameAtRefresh(since, 0, RefreshNs);
  NextRefresh = RefreshBase + std::chrono::nanoseconds((k + 1) * RefreshNs);
}

}  // namespace

void StartPresenting(bool crt, bool paced, int refresh_hz) {
  Crt = crt;
  Paced = paced;
  if (refresh_hz > 0) RefreshNs = 1000000000 / refresh_hz;
  RefreshBase = NextRefresh = Clock::now();
  MustPresent = true;
}

void NoteRetraceDisplayed() {
  if (!ScreenChanged(Displayed.screen)) return;
  Displayed.screen.must_present = false;
  NoteScreenShown(Displayed.screen);
  if (!Displayed.screen.graphics) ComposeScreen(Displayed.text);
  ++Displayed.serial;
  Displayed.r = DemoFrames.load();
  Displayed.due = TimelineHeld() ? Clock::now() : LastRetraceDue();
}

void Present() {
  // Nothing is shown before the first retrace has displayed something.
  if (!WindowOpen() || Displayed.serial == 0) return;
  const OsdImage& osd = OsdNow();
  if (!MustPresent && Displayed.serial == ShownSerial && osd.generation == ShownOsd) {
    Pending = false;
    return;
  }
  Clock::time_point now = Clock::now();
  if (Paced && now < NextRefresh) {
    Pending = true;
    return;
  }
  Pending = false;
  bool whole = MustPresent;
  int w = 0, h = 0;
  SDL_Window* window = LiveWindow();
  bool gl = WindowOnGl();
  if (gl) {
    SDL_GL_GetDrawableSize(window, &w, &h);
  } else {
    SDL_GetWindowSize(window, &w, &h);
    if (FitSoftWindow(w, h)) return;
  }
  ViewRect view = Options.integer_scaling ? IntegerRect(w, h) : LetterboxRect(w, h);
  if (view.w <= 0 || view.h <= 0) return;
  MustPresent = false;
  ShownSerial = Displayed.serial;
  ShownOsd = osd.generation;
  if (gl) {
    GlDraw(w, h, view, Crt, Displayed, osd);
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    view = Options.integer_scaling ? IntegerRect(surface->w, surface->h) : LetterboxRect(surface->w, surface->h);
    SoftDraw(surface, view, whole, Displayed, osd);
    SDL_Rect dst{view.x, view.y, view.w, view.h};
    if (whole) {
      SDL_UpdateWindowSurface(window);
    } else {
      SDL_UpdateWindowSurfaceRects(window, &dst, 1);
    }
  }
  Clock::time_point shown = Clock::now();
  if (Paced) PlanNextRefresh(shown);
  // For the A/V probe's test: how long after its retrace was due a frame
  // reached the screen (the host's own account of its lateness).
  auto late = std::chrono::duration_cast<std::chrono::microseconds>(shown - Displayed.due).count();
  if (!TimelineHeld() && late >= 0 && late < 100000) {
    // The mean of about the last 30 presents, within 0..20 ms.
    int64_t mean = PresentLateUs.load();
    PresentLateUs.store(std::clamp<int64_t>(mean + (late - mean) / 32, 0, 20000));
  }
  if (HostLogging()) {
    // And the sound server's sink latency, where it says one, and how late
    // the sound device's latest callback came since the last frame.
    Clock::duration sink;
    double sink_ms = ServerSinkLatency(sink) ? double(std::chrono::duration_cast<std::chrono::microseconds>(sink).count()) / 1000 : 0;
    char line[96];
    std::snprintf(line, sizeof line, "shown %lld %.1f %.1f %.1f", static_cast<long long>(Displayed.r),
                  double(late) / 1000, sink_ms, double(LateCallbackUs()) / 1000);
    HostLog(line);
  }
}

Clock::duration PresentLatency() { return std::chrono::microseconds(PresentLateUs.load()); }

Clock::time_point PresentDueBy(Clock::time_point until) {
  if (Pending) until = std::min(until, NextRefresh);
  return std::min(until, OsdChangesAt());
}

void ToggleLook() {
  if (!WindowOnGl()) {
    OsdMessage("The CRT look needs OpenGL");
    return;
  }
  Crt = !Crt;
  MustPresent = true;
  OsdMessage(Crt ? "CRT look" : "Sharp look");
}

bool CrtLook() { return Crt; }

bool LookScreenshot(int w, int h, ScreenImage& out) {
  return WindowOnGl() && Crt && Displayed.serial != 0 && GlDrawImage(w, h, true, Displayed, out);
}

void WindowExposed() { MustPresent = true; }

}  // namespace live
