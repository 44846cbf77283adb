// What the page hands the browser host, and the page's calls into the
// program. The page queues one code per event (page/keys.js, page/bar.js):
//   0x00-0xFF           a PC scan code (make, or release with bit 7)
//   0x101-0x10B         a watching key (controls.cpp); the seeks' keys
//                       (arrows, Home) are the PC's while the set-up dialogue shows
//   1 << 24 | R         the position control: displayed frame R
//   2 << 24 | dB + 1000 the volume control
//   3 << 24 | row << 8 | column   a tap or click on the text screen
// The page keeps F11, Alt+Enter, F12 and C for itself (full screen,
// screenshots, the look).
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/machine.h"
#include "platform/options.h"
#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/web/web_private.h"

EM_JS(int, web_next_key, (), { return Module.web.nextKey(); });
EM_JS(int, web_quit_requested, (), { return Module.web.quitRequested() ? 1 : 0; });
EM_JS(void, web_host_log, (const char* line), { Module.web.hostLog(UTF8ToString(line)); });
EM_JS(void, web_save_files, (const char* raw, const char* wide),
      { Module.web.saveFiles([UTF8ToString(raw), UTF8ToString(wide)]); });

namespace webhost {

bool Restarting = false;

namespace {

constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanRelease = 0x80;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
// The set-up dialogue's double-lined box, as code page 437 draws it.
constexpr uint8_t kBoxSide = 0xBA;
constexpr uint8_t kBoxTopLeft = 0xC9;
constexpr uint8_t kBoxBottomLeft = 0xC8;
constexpr uint8_t kBoxTopRight = 0xBB;

uint8_t TextAt(int column, int row) { return Pc.text_char[row * kTextColumns + column]; }

void Press(uint8_t scan_code) {
  KeyboardQueue(scan_code);
  KeyboardQueue(scan_code | kScanRelease);
}

// A tap on the set-up dialogue, read off the text screen as a person reads
// it: the menu is the box around the cursor's bar, its items the rows
// inside between the blank first and last. On an item: the arrow presses
// that bring the bar there, then Enter; anywhere else: Enter, which
// confirms the item the bar is on.
void DialogueTap(int column, int row) {
  int bar = Pc.cursor_row;
  int left = Pc.cursor_column - 3;  // items start two cells inside the box's side
  int top = -1, bottom = -1, right = -1;
  if (left >= 0 && bar > 0 && bar < kTextRows) {
    int y = bar;
    while (y > 0 && TextAt(left, y) == kBoxSide) --y;
    if (TextAt(left, y) == kBoxTopLeft) top = y;
    y = bar;
    while (y < kTextRows - 1 && TextAt(left, y) == kBoxSide) ++y;
    if (TextAt(left, y) == kBoxBottomLeft) bottom = y;
    for (int x = left + 1; top >= 0 && x < kTextColumns && right < 0; ++x)
      if (TextAt(x, top) == kBoxTopRight) right = x;
  }
  bool on_item = top >= 0 && bottom >= 0 && right > left && column >= left && column <= right &&
                 row >= top + 2 && row <= bottom - 2;
  if (on_item)
    for (int step = bar; step != row; step += row > bar ? 1 : -1) Press(row > bar ? kScanDown : kScanUp);
  Press(kScanEnter);
}

void PageEvent(int code) {
  int kind = code >> 24, value = code & 0xFFFFFF;
  if (kind == 1) SeekTo(value, false);
  if (kind == 2) SetVolumeDb(value - 1000);
  if (kind == 3 && SetupDialogueOnScreen.load() && !Pc.graphics_mode) DialogueTap(value & 0xFF, value >> 8);
}

}  // namespace

void HostLog(const std::string& line) { web_host_log(line.c_str()); }

void PumpEvents() {
  if (web_quit_requested()) Halt(0);
  for (int code; (code = web_next_key()) >= 0;) {
    if (code >= 1 << 24) PageEvent(code);
    else if (code >= kRewindKey && code <= kHomeKey && SetupDialogueOnScreen.load())
      Press(code == kHomeKey ? kScanHome : code == kRewindKey ? kScanLeft : kScanRight);
    else if (code > 0xFF) WatchingKeyPressed(code);
    else KeyboardQueue(uint8_t(code));
  }
}

}  // namespace webhost

// F12 and the screenshot button, called by the page: the screen as it is
// (320x200, text mode 640x400) and at 4:3 (five times as wide and six times
// as tall), handed to the page to save as shot-N.png and shot-N-4x3.png.
extern "C" EMSCRIPTEN_KEEPALIVE int WebScreenshot() {
  static int shots = 0;
  ++shots;
  char raw_path[48], wide_path[48];
  std::snprintf(raw_path, sizeof raw_path, "%s/shot-%04d.png", Options.start_dir.c_str(), shots);
  std::snprintf(wide_path, sizeof wide_path, "%s/shot-%04d-4x3.png", Options.start_dir.c_str(), shots);
  // The screen as it is, paletted with its own colours; the 4:3 one in RGB.
  IndexedImage raw;
  ComposeScreenIndexed(raw);
  ScreenImage picture, wide;
  ComposeScreen(picture);
  ScaleImage(picture, 5, 6, wide);
  if (!WriteIndexedPng(raw_path, raw) || !WritePng(wide_path, wide)) {
    HostErrorLine("cannot write the screenshot %s", raw_path);
    return 0;
  }
  web_save_files(raw_path, wide_path);
  return shots;
}

// Called by the page the moment it is hidden (the next wake may be a second
// away), and when the worklet asks for more: the sound is topped up to its
// lead at once.
extern "C" EMSCRIPTEN_KEEPALIVE void WebTopUpSound() { webhost::TopUpSound(); }

// Called by the page when it comes back from a freeze or the back-forward
// cache, or is shown again: the music heard is set where the picture is.
extern "C" EMSCRIPTEN_KEEPALIVE void WebResync() { webhost::ResyncSound(); }
