// The live host's input: keys to PC scan codes for port 60h, the host's own
// keys (F11 or Alt+Enter full screen, F12 a screenshot), closing the window
// (code 0), and Ctrl+C (130) or SIGTERM (143), which end the run in the
// same orderly way as the fatal stop.
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/live/live.h"
#include "platform/live/live_private.h"
#include "platform/machine.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/screen.h"

uint8_t PcScanCode(int sdl_scancode) {
  // Indexed by USB usage id (SDL_Scancode) from 4 (A) to 101.
  static constexpr uint8_t kCodes[102] = {
      // 0..3: none; 4..29: A..Z
      0, 0, 0, 0, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
      // 30..39: 1..9, 0
      0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
      // Enter, Esc, Backspace, Tab, Space
      0x1C, 0x01, 0x0E, 0x0F, 0x39,
      // - = [ ] \ # ; ' ` , . / and Caps Lock
      0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28, 0x29, 0x33, 0x34, 0x35, 0x3A,
      // F1..F12
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58,
      // Print Screen, Scroll Lock, Pause; Insert, Home, Page Up, Delete, End, Page Down
      0, 0x46, 0, 0x52, 0x47, 0x49, 0x53, 0x4F, 0x51,
      // Right, Left, Down, Up; Num Lock, keypad / * - + Enter
      0x4D, 0x4B, 0x50, 0x48, 0x45, 0x35, 0x37, 0x4A, 0x4E, 0x1C,
      // keypad 1..9, 0, .; the key left of Z; Application
      0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0x53, 0x56, 0};
  if (sdl_scancode >= 0 && sdl_scancode < int(sizeof kCodes)) return kCodes[sdl_scancode];
  switch (sdl_scancode) {
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
      return 0x1D;
    case SDL_SCANCODE_LSHIFT:
      return 0x2A;
    case SDL_SCANCODE_RSHIFT:
      return 0x36;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
      return 0x38;
    default:
      return 0;
  }
}

namespace live {

namespace {

// Keys whose press reached the PC: only their release follows it there. A
// key the host took for itself (F11, a watching key) is not one, nor a key
// pressed before this run's window had it, such as the back key's release
// arriving after the restart.
bool PcHeld[SDL_NUM_SCANCODES];

std::atomic<int> InterruptCode{0};

void OnInterrupt(int exit_code) { InterruptCode.store(exit_code); }

// shot-NNNN.png (the screen as it is: 320x200, or 640x400 in text mode) and
// shot-NNNN-4x3.png (five times as wide and six times as tall: 1600x1200)
// in the directory ScreenshotDirectory chooses; the title says where.
void Screenshot() {
  std::string why;
  std::string dir = ScreenshotDirectory(why);
  if (dir.empty()) {
    HostErrorLine("no screenshot: %s", why.c_str());
    NoteScreenshot("no screenshot: " + why);
    return;
  }
  std::string raw_path, wide_path;
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "shot-%04d", n);
    raw_path = OsJoinPath(dir, std::string(name) + ".png");
    wide_path = OsJoinPath(dir, std::string(name) + "-4x3.png");
    if (!OsFileExists(raw_path) && !OsFileExists(wide_path)) break;
    raw_path.clear();
  }
  if (raw_path.empty()) {
    HostErrorLine("no free screenshot name left in %s", dir.c_str());
    return;
  }
  // The screen as it is, paletted with its own colours; the 4:3 one in RGB.
  IndexedImage raw;
  ComposeScreenIndexed(raw);
  ScreenImage picture, wide;
  ComposeScreen(picture);
  if (!LookScreenshot(1600, 1200, wide)) ScaleImage(picture, 5, 6, wide);  // the CRT look shows when it is on
  if (WriteIndexedPng(raw_path.c_str(), raw) && WritePng(wide_path.c_str(), wide)) {
    HostErrorLine("screenshot %s", raw_path.c_str());
    NoteScreenshot("screenshot in " + dir);
  } else {
    HostErrorLine("cannot write the screenshot %s", raw_path.c_str());
    NoteScreenshot("cannot write the screenshot in " + dir);
  }
}

void HandleKey(const SDL_KeyboardEvent& key) {
  if (key.repeat) return;
  SDL_Scancode sc = key.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  bool down = key.type == SDL_KEYDOWN;
  if (down) {
    // Ctrl+C in the window is the terminal's Ctrl+C (as DOS's break was).
    if (sc == SDL_SCANCODE_C && (key.keysym.mod & KMOD_CTRL)) {
      HostErrorLine("stopped by Ctrl+C in the window");
      Halt(130);
    }
    // Any key but the help's own takes the keys' help off the picture.
    if (sc != SDL_SCANCODE_F1 && key.keysym.sym != SDLK_h) OsdKeyPressed();
    bool enter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
    if (sc == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
      ToggleFullscreen();
      return;
    }
    if (sc == SDL_SCANCODE_F12) {
      Screenshot();
      return;
    }
    if (ControlKey(sc, key.keysym.sym, key.keysym.mod)) return;
  } else if (!PcHeld[sc]) {
    return;
  }
  uint8_t code = PcScanCode(sc);
  if (!code) return;
  PcHeld[sc] = down;
  if (!down) code |= 0x80;
  KeyboardQueue(code);
  char logged[16];
  std::snprintf(logged, sizeof logged, "key %02x", code);
  HostLog(logged);
}

}  // namespace

void PumpEvents() {
  if (int code = InterruptCode.load()) {
    HostErrorLine("stopped by %s", OsInterruptName(code));
    Halt(code);
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        Halt(0);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) Halt(0);
        if (event.window.event == SDL_WINDOWEVENT_MOVED) WindowMoved();
        WindowExposed();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(event.key);
        break;
      case SDL_AUDIODEVICEREMOVED:
        if (!event.adevice.iscapture) AudioDeviceRemoved(event.adevice.which);
        break;
      default:
        break;
    }
  }
}

void CatchInterrupts() { OsCatchInterrupts(OnInterrupt); }

void ReleaseInterrupts() { OsCatchInterrupts(nullptr); }

}  // namespace live
