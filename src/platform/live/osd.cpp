// The window's on-screen display: a line of state (paused, the volume,
// muted, the scene a skip lands on, the look, the A/V offset) over the
// picture for 1.5 s, as a video player shows it, or the keys until the next
// key. Drawn in the project's 8x16 font, white on a dark translucent box;
// the presenters lay the image over the picture.
#include <cstring>
#include <string>
#include <vector>

#include "platform/live/live_private.h"
#include "platform/screen.h"

namespace live {

namespace {

constexpr auto kMessageTime = std::chrono::milliseconds(1500);
constexpr int kPadding = 4;  // font pixels around the text

const char* const kHelpLines[] = {
    "Space, Pause   pause",
    "PageDown, N    next scene",
    "PageUp, B      back to this scene's start",
    "+ -            volume",
    "M              mute",
    "C              CRT look",
    "[ ]            A/V offset -10 / +10 ms",
    "H, F1          these keys",
    "F11            full screen",
    "F12            screenshot",
    "Esc (held)     ends a scene",
};

OsdImage Image;
std::vector<std::string> Lines;  // what the image shows; none: no display
bool Help = false;
Clock::time_point Expiry;

void Compose() {
  ++Image.generation;
  if (Lines.empty()) {
    Image.width = Image.height = 0;
    Image.rgba.clear();
    return;
  }
  size_t longest = 0;
  for (const std::string& line : Lines) longest = std::max(longest, line.size());
  Image.width = int(longest) * 8 + 2 * kPadding;
  Image.height = int(Lines.size()) * 16 + 2 * kPadding;
  // A dark box at three quarters, the glyphs opaque white.
  Image.rgba.assign(size_t(Image.width) * Image.height * 4, 0);
  for (size_t i = 0; i < Image.rgba.size(); i += 4) Image.rgba[i + 3] = 192;
  for (size_t row = 0; row < Lines.size(); ++row) {
    const std::string& line = Lines[row];
    for (size_t column = 0; column < line.size(); ++column) {
      const uint8_t* glyph = kCp437Font[uint8_t(line[column])];
      for (int gy = 0; gy < 16; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          if (!(glyph[gy] & (0x80 >> gx))) continue;
          int x = kPadding + int(column) * 8 + gx, y = kPadding + int(row) * 16 + gy;
          uint8_t* p = &Image.rgba[(size_t(y) * Image.width + x) * 4];
          p[0] = p[1] = p[2] = p[3] = 255;
        }
      }
    }
  }
}

void Set(std::vector<std::string> lines, const std::string& logged) {
  Lines = std::move(lines);
  Compose();
  HostLog(logged);
}

}  // namespace

void OsdMessage(const std::string& text) {
  Help = false;
  Expiry = Clock::now() + kMessageTime;
  Set({text}, "osd " + text);
}

void OsdToggleHelp() {
  if (Help) {
    OsdKeyPressed();
    return;
  }
  Help = true;
  Set(std::vector<std::string>(std::begin(kHelpLines), std::end(kHelpLines)), "osd keys");
}

void OsdKeyPressed() {
  if (!Help) return;
  Help = false;
  Set({}, "osd off");
}

const OsdImage& OsdNow() {
  if (!Help && !Lines.empty() && Clock::now() >= Expiry) Set({}, "osd off");
  return Image;
}

Clock::time_point OsdChangesAt() {
  return !Help && !Lines.empty() ? Expiry : Clock::time_point::max();
}

}  // namespace live
