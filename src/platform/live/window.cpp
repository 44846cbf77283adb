// The live host's window: the emulated screen shown at 4:3 (pixels 1.2
// times as tall as wide), letterboxed and sharp-scaled into the window's
// surface, redrawn only when the screen changed.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"

ScaleTap SharpTap(int i, int source, int output) {
  int factor = output / source > 0 ? output / source : 1;
  // Centre of output pixel i in the enlarged picture, in 1/256 units.
  int64_t big = int64_t(source) * factor;
  int64_t t = ((2 * int64_t(i) + 1) * big * 256) / (2 * int64_t(output)) - 128;
  if (t < 0) t = 0;
  int64_t k = t >> 8;                  // enlarged pixel left of the centre
  int frac = int(t & 255);
  int first = int(k / factor);
  if (k + 1 >= big || (k + 1) / factor == first) return {first, 0};
  return {first, frac};
}

ViewRect LetterboxRect(int w, int h) {
  ViewRect r{0, 0, w, h};
  if (int64_t(w) * 3 > int64_t(h) * 4) {
    r.w = h * 4 / 3;
  } else {
    r.h = w * 3 / 4;
  }
  r.x = (w - r.w) / 2;
  r.y = (h - r.h) / 2;
  return r;
}

namespace live {

namespace {

SDL_Window* Window = nullptr;
ScreenImage Picture;
bool Fullscreen = false;
// What the window shows now, to tell when the emulated screen has changed.
ShownScreen Shown;
// Source columns and rows of every column and row of the view, for the
// picture's size now.
std::vector<ScaleTap> ColumnTaps, RowTaps;
int TapsWidth = 0, TapsHeight = 0;

uint32_t Pack(const SDL_PixelFormat* f, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(r) << f->Rshift) | (uint32_t(g) << f->Gshift) | (uint32_t(b) << f->Bshift) |
         f->Amask;
}

// One source row in the surface's pixel format: graphics mode straight from
// video memory through the DAC, text mode from the composed picture.
void SourceRow(const SDL_PixelFormat* f, const uint32_t* palette, int row, uint32_t* out) {
  if (Pc.graphics_mode) {
    const uint8_t* src = Pc.video + row * 320;
    for (int x = 0; x < 320; ++x) out[x] = palette[src[x]];
  } else {
    const uint8_t* src = Picture.rgb.data() + size_t(row) * Picture.width * 3;
    for (int x = 0; x < Picture.width; ++x, src += 3) out[x] = Pack(f, src[0], src[1], src[2]);
  }
}

// a and b mixed by weight/256, each of the four bytes on its own.
uint32_t Blend(uint32_t a, uint32_t b, int weight) {
  uint32_t keep = uint32_t(256 - weight), take = uint32_t(weight);
  uint32_t even = (((a & 0x00FF00FF) * keep + (b & 0x00FF00FF) * take) >> 8) & 0x00FF00FF;
  uint32_t odd = (((a >> 8) & 0x00FF00FF) * keep + ((b >> 8) & 0x00FF00FF) * take) & 0xFF00FF00;
  return even | odd;
}

// Whole-factor widening needs no taps: each source pixel `factor` times.
int ColumnFactor = 0;  // 0 when the columns need blending

// Two rows mixed byte by byte (a loop the compiler turns into vector code).
void BlendBytes(const uint8_t* a, const uint8_t* b, int weight, uint8_t* out, size_t count) {
  const uint16_t keep = uint16_t(256 - weight), take = uint16_t(weight);
  for (size_t i = 0; i < count; ++i) out[i] = uint8_t((a[i] * keep + b[i] * take) >> 8);
}

// One source row widened to the view: crisp columns, seams blended.
void WidenRow(const uint32_t* line, uint32_t* out, int count) {
  if (ColumnFactor > 0) {
    for (int i = 0, n = count / ColumnFactor; i < n; ++i) {
      uint32_t pixel = line[i];
      for (int k = 0; k < ColumnFactor; ++k) *out++ = pixel;
    }
    return;
  }
  const ScaleTap* tap = ColumnTaps.data();
  for (int x = 0; x < count; ++x) {
    uint32_t a = line[tap[x].first];
    out[x] = tap[x].weight ? Blend(a, line[tap[x].first + 1], tap[x].weight) : a;
  }
}

// Sharp scaling of the screen into the view of a 32-bit window surface:
// each source row is converted and widened once; rows that repeat one
// source row are copied, seam rows are blended from two.
void ScaleInto(SDL_Surface* surface, const ViewRect& view, int width, int height) {
  const SDL_PixelFormat* f = surface->format;
  uint32_t palette[256];
  if (Pc.graphics_mode) {
    for (int i = 0; i < 256; ++i) {
      auto widen = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
      palette[i] =
          Pack(f, widen(Pc.dac[i * 3]), widen(Pc.dac[i * 3 + 1]), widen(Pc.dac[i * 3 + 2]));
    }
  }
  if (TapsWidth != width || TapsHeight != height || int(ColumnTaps.size()) != view.w ||
      int(RowTaps.size()) != view.h) {
    ColumnTaps.resize(size_t(view.w));
    RowTaps.resize(size_t(view.h));
    for (int x = 0; x < view.w; ++x) ColumnTaps[size_t(x)] = SharpTap(x, width, view.w);
    for (int y = 0; y < view.h; ++y) RowTaps[size_t(y)] = SharpTap(y, height, view.h);
    TapsWidth = width;
    TapsHeight = height;
    ColumnFactor = view.w % width == 0 ? view.w / width : 0;
  }
  static uint32_t line[kTextColumns * 8];
  static std::vector<uint32_t> wide_a, wide_b;
  wide_a.resize(size_t(view.w));
  wide_b.resize(size_t(view.w));
  int wide_a_row = -1, wide_b_row = -1;
  uint8_t* base =
      static_cast<uint8_t*>(surface->pixels) + size_t(view.y) * surface->pitch + size_t(view.x) * 4;
  auto widened = [&](int source_row, std::vector<uint32_t>& into, int& held) {
    if (held != source_row) {
      SourceRow(f, palette, source_row, line);
      WidenRow(line, into.data(), view.w);
      held = source_row;
    }
    return into.data();
  };
  for (int y = 0; y < view.h; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * surface->pitch);
    ScaleTap tap = RowTaps[size_t(y)];
    // Keep the two widened rows in a and b by parity so a seam row finds both.
    auto& slot_first = (tap.first & 1) ? wide_b : wide_a;
    int& held_first = (tap.first & 1) ? wide_b_row : wide_a_row;
    const uint32_t* top = widened(tap.first, slot_first, held_first);
    if (tap.weight == 0) {
      std::memcpy(row, top, size_t(view.w) * 4);
      continue;
    }
    auto& slot_next = (tap.first & 1) ? wide_a : wide_b;
    int& held_next = (tap.first & 1) ? wide_a_row : wide_b_row;
    const uint32_t* bottom = widened(tap.first + 1, slot_next, held_next);
    BlendBytes(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom),
               tap.weight, reinterpret_cast<uint8_t*>(row), size_t(view.w) * 4);
  }
}

}  // namespace

void Present() {
  if (!Window || !ScreenChanged(Shown)) return;
  SDL_Surface* surface = SDL_GetWindowSurface(Window);
  if (!surface) return;
  bool whole = Shown.must_present;
  NoteScreenShown(Shown);
  ViewRect view = LetterboxRect(surface->w, surface->h);
  SDL_Rect dst{view.x, view.y, view.w, view.h};
  if (view.w <= 0 || view.h <= 0) return;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (surface->format->BytesPerPixel == 4) {
    int width = 320, height = 200;
    if (!Shown.graphics) {
      ComposeScreen(Picture);
      width = Picture.width;
      height = Picture.height;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    ScaleInto(surface, view, width, height);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    ComposeScreen(Picture);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(Picture.rgb.data(), Picture.width, Picture.height, 24,
                                           Picture.width * 3, SDL_PIXELFORMAT_RGB24);
    if (source) {
      SDL_BlitScaled(source, nullptr, surface, &dst);
      SDL_FreeSurface(source);
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(Window);
  } else {
    SDL_UpdateWindowSurfaceRects(Window, &dst, 1);
  }
}

namespace {

// The window's place out of full screen, for a restart; and the place a
// restart asks for.
WindowPlace Windowed;
bool PlaceKept = false;
WindowPlace Kept;
std::string ShownTitle = kProgramName;

void NoteWindowedPlace() {
  if (!Window || Fullscreen) return;
  SDL_GetWindowPosition(Window, &Windowed.x, &Windowed.y);
  SDL_GetWindowSize(Window, &Windowed.w, &Windowed.h);
}

}  // namespace

void ToggleFullscreen() {
  if (!Window) return;
  NoteWindowedPlace();
  Fullscreen = !Fullscreen;
  SDL_SetWindowFullscreen(Window, Fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  Shown.must_present = true;
  HostLog(Fullscreen ? "fullscreen on" : "fullscreen off");
}

void WindowExposed() { Shown.must_present = true; }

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
  int scale = Options.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    // The largest whole factor that leaves a third of the desktop free, at
    // least 2: a window, not a full screen (F11 gives that).
    scale = std::max(2, std::min(usable.w * 2 / 3 / 320, usable.h * 2 / 3 / 240));
  }
  WindowPlace place{int(SDL_WINDOWPOS_CENTERED), int(SDL_WINDOWPOS_CENTERED), 320 * scale,
                    240 * scale, Options.fullscreen};
  if (PlaceKept) place = Kept;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (place.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  Fullscreen = place.fullscreen;
  Window = SDL_CreateWindow(kProgramName, place.x, place.y, std::max(place.w, 320),
                            std::max(place.h, 240), flags);
  Windowed = place;
  if (!Window) return NoWindow(SDL_GetError());
  SetProgramIcon(Window);
  SDL_SetWindowMinimumSize(Window, 320, 240);
  if (!SDL_GetWindowSurface(Window)) {
    std::string why = std::string("the window cannot be drawn: ") + SDL_GetError();
    SDL_DestroyWindow(Window);
    Window = nullptr;
    return NoWindow(why.c_str());
  }
  CatchDisplayLoss();
  SDL_ShowCursor(SDL_DISABLE);
  int w = 0, h = 0;
  SDL_GetWindowSize(Window, &w, &h);
  bool full = (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  HostLog("window " + std::to_string(w) + " " + std::to_string(h) + (full ? " full" : " windowed"));
  return true;
}

void CloseWindow() {
  if (Window) SDL_DestroyWindow(Window);
  Window = nullptr;
}

}  // namespace live
