// The live host's window: opened with a GL context where one opens (the
// picture then on the graphics card) or else for the CPU's scaler, at the
// size and place asked or kept by a restart, full screen on F11, titled,
// and let go when the display's connection breaks. What it shows and when
// is present.cpp's.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"

namespace live {

namespace {

SDL_Window* Window = nullptr;
bool Fullscreen = false;
// The picture on the graphics card, or (Gl false) the CPU's fallback.
bool Gl = false;
bool SaidTooLarge = false;

}  // namespace

bool FitSoftWindow(int w, int h) {
  if (int64_t(w) * h <= kSoftMaxPixels) return false;
  double shrink = std::sqrt(double(kSoftMaxPixels) / (double(w) * h));
  int nw = std::max(320, int(w * shrink)), nh = std::max(240, int(h * shrink));
  if (!SaidTooLarge) {
    HostErrorLine("the window (%dx%d) is larger than the software scaler draws (%lld pixels); it is made %dx%d",
                  w, h, static_cast<long long>(kSoftMaxPixels), nw, nh);
    SaidTooLarge = true;
  }
  if (Fullscreen) ToggleFullscreen();
  SDL_SetWindowSize(Window, nw, nh);
  return true;
}

SDL_Window* LiveWindow() { return Window; }

bool WindowOnGl() { return Gl; }

namespace {

// The window's place out of full screen, for a restart; and the place a
// restart asks for.
WindowPlace Windowed;
bool PlaceKept = false;
WindowPlace Kept;
Clock::time_point OpenedAt;
int Corrections = 0;  // of a kept window's place
std::string ShownTitle = kProgramName;

void NoteWindowedPlace() {
  if (!Window || Fullscreen) return;
  SDL_GetWindowPosition(Window, &Windowed.x, &Windowed.y);
  SDL_GetWindowSize(Window, &Windowed.w, &Windowed.h);
}

}  // namespace

namespace {

// Full screen on the desktop's display. Without a window manager to take
// the request (an X server on its own, such as Xvfb) the window would keep
// its size, so it is also moved and sized to the display's bounds first;
// off again, it goes back to its windowed place.
void ApplyFullscreen() {
  if (Fullscreen) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(Window), &bounds) == 0) {
      SDL_SetWindowPosition(Window, bounds.x, bounds.y);
      SDL_SetWindowSize(Window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(Window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(Window, 0);
    SDL_SetWindowSize(Window, std::max(Windowed.w, 320), std::max(Windowed.h, 240));
    SDL_SetWindowPosition(Window, Windowed.x, Windowed.y);
  }
}

}  // namespace

void ToggleFullscreen() {
  if (!Window) return;
  NoteWindowedPlace();
  Fullscreen = !Fullscreen;
  ApplyFullscreen();
  WindowExposed();
  HostLog(Fullscreen ? "fullscreen on" : "fullscreen off");
}

void SetWindowTitle(const std::string& title) {
  if (!Window || title == ShownTitle) return;
  ShownTitle = title;
  SDL_SetWindowTitle(Window, title.c_str());
}

bool GetWindowPlace(WindowPlace& place) {
  if (!Window) return false;
  NoteWindowedPlace();
  place = Windowed;
  place.fullscreen = Fullscreen;
  return true;
}

void WindowMoved() {
  // A window manager places a new window's frame where its inside was
  // asked to be, so a restart's window came down and right by the title
  // bar and the border each time. For its first 2 s a kept window is moved
  // back by what it came off by, until it stands where it stood.
  if (!Window || !PlaceKept || Fullscreen || Clock::now() - OpenedAt > std::chrono::seconds(2)) return;
  int x = 0, y = 0;
  SDL_GetWindowPosition(Window, &x, &y);
  if ((x == Kept.x && y == Kept.y) || Corrections >= 3) return;
  ++Corrections;
  SDL_SetWindowPosition(Window, Kept.x - (x - Kept.x), Kept.y - (y - Kept.y));
  HostLog("placed " + std::to_string(x) + " " + std::to_string(y) + " back to " + std::to_string(Kept.x) + " " +
          std::to_string(Kept.y));
}

void KeepWindowPlace(const WindowPlace& place) {
  Kept = place;
  PlaceKept = true;
}

bool WindowOpen() { return Window != nullptr; }

namespace {

std::atomic<bool> Lost{false};

// Xlib's handler for a connection that broke (the window killed from outside
// with xkill, the X server gone): by default it prints a line and exits
// with 1. It is a close of the window: the run ends in the orderly way with
// 0. Nothing more may be asked of the display, so the window is dropped.
int OnDisplayLost(void*) {
  Lost.store(true);
  Window = nullptr;
  Halt(0);
}

// Under X11 SDL has loaded Xlib by now; its handler is set through it.
void CatchDisplayLoss() {
  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "x11") != 0) return;
  using Handler = int (*)(void*);
  using SetHandler = Handler (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(OsLoadedLibrarySymbol("libX11.so.6", "XSetIOErrorHandler"));
  if (set) set(OnDisplayLost);
}

// A live run with nothing on screen helps nobody: the headless outputs do.
bool NoWindow(const char* why) {
  HostErrorLine(
      "no window can be opened (%s); without a display, write the run with --render FILE, "
      "--wav FILE or --frame-log FILE",
      why);
  return false;
}

}  // namespace

bool DisplayLost() { return Lost.load(); }

namespace {

// The window of the place asked, with GL where asked; null, with SDL's
// reason, when it does not open.
SDL_Window* CreateWindow(const WindowPlace& place, bool gl) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | (gl ? SDL_WINDOW_OPENGL : 0);
  return SDL_CreateWindow(kProgramName, place.x, place.y, std::max(place.w, 320), std::max(place.h, 240), flags);
}

// --scale N, or the largest whole factor that leaves a third of the desktop
// free (at least 2: a window, not a full screen, which F11 gives); never
// larger than the screen's usable area.
int WindowScale() {
  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  int fits = std::max(1, std::min(usable.w / 320, usable.h / 240));
  if (Options.scale <= 0) return std::max(2, std::min(usable.w * 2 / 3 / 320, usable.h * 2 / 3 / 240));
  if (Options.scale <= fits) return Options.scale;
  HostErrorLine("--scale %d is larger than the screen's usable area (%dx%d); the window is %d times 320x240",
                Options.scale, usable.w, usable.h, fits);
  return fits;
}

}  // namespace

bool OpenWindow() {
  // The display libraries SDL tries in turn print lines of their own; the
  // reason SDL gives is the one that matters.
  OsSilenceStandardError();
  bool video_up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  OsRestoreStandardError();
  if (!video_up) return NoWindow(SDL_GetError());
  // Without a display SDL falls back to drivers whose windows nobody sees.
  const char* video = SDL_GetCurrentVideoDriver();
  if (video && (std::strcmp(video, "offscreen") == 0 || std::strcmp(video, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return NoWindow("no display");
  }
  int scale = WindowScale();
  WindowPlace place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), 320 * scale,
                    240 * scale, Options.fullscreen};
  if (PlaceKept) place = Kept;
  Fullscreen = place.fullscreen;
  Windowed = place;
  std::string why;
  {
    // GL's drivers, too, say their own lines when they do not load.
    OsSilenceStandardError();
    Window = CreateWindow(place, true);
    Gl = Window && GlOpen(Window, !Options.present_timer, why);
    OsRestoreStandardError();
  }
  if (!Gl) {
    if (Window) SDL_DestroyWindow(Window);
    else why = std::string("no GL window: ") + SDL_GetError();
    HostErrorLine("the picture is scaled on the CPU, without the CRT look (%s)", why.c_str());
    HostLog("present software");
    Window = CreateWindow(place, false);
  }
  if (!Window) return NoWindow(SDL_GetError());
  SetProgramIcon(Window);
  SDL_SetWindowMinimumSize(Window, 320, 240);
  if (!Gl) {
    SDL_SetWindowMaximumSize(Window, 7680, 4320);
    if (!SDL_GetWindowSurface(Window)) {
      std::string cannot = std::string("the window cannot be drawn: ") + SDL_GetError();
      SDL_DestroyWindow(Window);
      Window = nullptr;
      return NoWindow(cannot.c_str());
    }
  }
  if (Fullscreen) ApplyFullscreen();
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(Window, &mode) != 0) mode.refresh_rate = 0;
  StartPresenting(Gl && Options.look_crt, !Options.present_timer, mode.refresh_rate);
  OpenedAt = Clock::now();
  CatchDisplayLoss();
  SDL_ShowCursor(SDL_DISABLE);
  int w = 0, h = 0;
  SDL_GetWindowSize(Window, &w, &h);
  bool full = (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  HostLog("window " + std::to_string(w) + " " + std::to_string(h) + (full ? " full" : " windowed"));
  return true;
}

void CloseWindow() {
  if (Gl) {
    std::string costs = GlCosts();
    if (!costs.empty()) HostLog(costs);
    // A display that went away takes the context with it: nothing is asked.
    if (!DisplayLost()) GlClose();
    Gl = false;
  }
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
}

}  // namespace live
