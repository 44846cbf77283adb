// The sound kit's set-up dialogue: a text-mode screen on which the user picks
// the sound card, the mixing rate and the output mode with the arrow keys.
// The configuration in force is preselected, so Enter on every menu, or Esc,
// keeps it. Keys are read from the keyboard port like the rest of the demo.
#include "sound/setup.h"

#include <cstring>

#include "platform/audio.h"
#include "platform/machine.h"
#include "sound/sound.h"

namespace {

// ---- Screen --------------------------------------------------------------------------

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kBackground = 0x17;  // light grey on blue
constexpr uint8_t kBar = 0x30;         // black on cyan
constexpr uint8_t kBox = 0x1F;         // white on blue
constexpr uint8_t kSelected = 0x70;    // black on light grey
constexpr uint8_t kShadow = 0x08;      // dark grey on black

constexpr char kTitle[] = "Sound System configuration";
constexpr char kHelp[] = "Use arrows to select, Enter to confirm or Esc to cancel";

constexpr uint8_t kScanEnter = 0x1C;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanRelease = 0x80;

constexpr int kMaxOutputs = 12;
constexpr int kMaxItemLength = 60;

void PutText(int column, int row, const char* text, uint8_t attribute, int width) {
  int length = int(std::strlen(text));
  for (int i = 0; i < width; ++i) {
    TextPut(column + i, row, i < length ? uint8_t(text[i]) : uint8_t(' '), attribute);
  }
}

void Fill(int column, int row, int width, int height, uint8_t character, uint8_t attribute) {
  for (int y = row; y < row + height; ++y)
    for (int x = column; x < column + width; ++x) TextPut(x, y, character, attribute);
}

void PutCentred(int row, const char* text, uint8_t attribute) {
  int length = int(std::strlen(text));
  Fill(0, row, kColumns, 1, ' ', attribute);
  PutText((kColumns - length) / 2, row, text, attribute, length);
}

void DrawBackground() {
  Fill(0, 0, kColumns, kRows, ' ', kBackground);
  PutCentred(0, kTitle, kBar);
  PutCentred(kRows - 1, kHelp, kBar);
}

// ---- Menus --------------------------------------------------------------------------------

struct Menu {
  const char* title;
  const char* items[kMaxOutputs + 1];
  int count;
  int selected;
};

struct Frame {
  int left, top, width, height;
};

Frame MenuFrame(const Menu& menu) {
  int width = int(std::strlen(menu.title)) + 6;
  for (int i = 0; i < menu.count; ++i) {
    int length = int(std::strlen(menu.items[i]));
    if (length > kMaxItemLength) length = kMaxItemLength;
    if (length + 6 > width) width = length + 6;
  }
  int height = menu.count + 4;
  return {(kColumns - width) / 2, (kRows - height) / 2, width, height};
}

// A double-lined box with the menu's title in its top line and one row per
// item, the selected one in a bar; its shadow falls to the lower right.
void DrawMenu(const Menu& menu) {
  Frame f = MenuFrame(menu);
  int right = f.left + f.width - 1, bottom = f.top + f.height - 1;
  Fill(f.left, f.top, f.width, f.height, ' ', kBox);
  for (int x = f.left + 1; x < right; ++x) {
    TextPut(x, f.top, 0xCD, kBox);
    TextPut(x, bottom, 0xCD, kBox);
  }
  for (int y = f.top + 1; y < bottom; ++y) {
    TextPut(f.left, y, 0xBA, kBox);
    TextPut(right, y, 0xBA, kBox);
  }
  TextPut(f.left, f.top, 0xC9, kBox);
  TextPut(right, f.top, 0xBB, kBox);
  TextPut(f.left, bottom, 0xC8, kBox);
  TextPut(right, bottom, 0xBC, kBox);
  int title_length = int(std::strlen(menu.title));
  int title_left = f.left + (f.width - title_length - 2) / 2;
  TextPut(title_left, f.top, ' ', kBox);
  PutText(title_left + 1, f.top, menu.title, kBox, title_length);
  TextPut(title_left + 1 + title_length, f.top, ' ', kBox);
  for (int x = f.left + 2; x <= right + 2; ++x) TextPut(x, bottom + 1, ' ', kShadow);
  for (int y = f.top + 1; y <= bottom; ++y) {
    TextPut(right + 1, y, ' ', kShadow);
    TextPut(right + 2, y, ' ', kShadow);
  }
  for (int i = 0; i < menu.count; ++i) {
    uint8_t attribute = i == menu.selected ? kSelected : kBox;
    int row = f.top + 2 + i;
    TextPut(f.left + 2, row, ' ', attribute);
    PutText(f.left + 3, row, menu.items[i], attribute, f.width - 6);
    TextPut(right - 2, row, ' ', attribute);
  }
  TextSetCursor(f.left + 3, f.top + 2 + menu.selected);
}

// Clears where a menu was, for the next one.
void EraseMenu(const Menu& menu) {
  Frame f = MenuFrame(menu);
  Fill(f.left, f.top, f.width + 2, f.height + 1, ' ', kBackground);
}

// The keyboard port holds the last scan code; a key press is a make code
// that differs from the code read before it.
uint8_t LastScanCode = 0;

uint8_t NextKeyPress() {
  for (;;) {
    uint8_t code = PortIn(kPortKeyboard);
    if (code != LastScanCode) {
      LastScanCode = code;
      if (code != 0 && !(code & kScanRelease)) return code;
    }
    Idle();
  }
}

// Runs one menu until Enter (true, menu.selected is the choice) or Esc.
bool Choose(Menu& menu) {
  DrawMenu(menu);
  for (;;) {
    uint8_t key = NextKeyPress();
    int last = menu.count - 1;
    if (key == kScanEnter) break;
    if (key == kScanEsc) {
      EraseMenu(menu);
      return false;
    }
    if (key == kScanUp)
      menu.selected = menu.selected > 0 ? menu.selected - 1 : last;
    else if (key == kScanDown)
      menu.selected = menu.selected < last ? menu.selected + 1 : 0;
    else if (key == kScanHome)
      menu.selected = 0;
    else if (key == kScanEnd)
      menu.selected = last;
    else
      continue;
    DrawMenu(menu);
  }
  EraseMenu(menu);
  return true;
}

constexpr int kRates[] = {11025, 22050, 44100, 48000};
constexpr struct { int bits, channels; } kModes[] = {{16, 2}, {16, 1}, {8, 2}, {8, 1}};

bool RunDialogue(SoundConfig& config) {
  Menu card{"Select Sound Card", {}, 0, 0};
  card.count = AudioOutputs(card.items, kMaxOutputs);
  if (card.count < 0) card.count = 0;
  int no_sound = card.count;
  card.items[card.count++] = "No Sound";
  if (config.output < 0)
    card.selected = no_sound;
  else if (config.output < no_sound)
    card.selected = config.output;
  if (!Choose(card)) return false;
  SoundConfig chosen = config;
  if (card.selected == no_sound) {
    chosen.output = -1;
    config = chosen;
    return true;
  }
  chosen.output = card.selected;

  Menu rate{"Select mixing rate", {"11025 Hz", "22050 Hz", "44100 Hz", "48000 Hz"}, 4, 2};
  for (int i = 0; i < 4; ++i)
    if (kRates[i] == config.rate_hz) rate.selected = i;
  if (!Choose(rate)) return false;
  chosen.rate_hz = kRates[rate.selected];

  Menu mode{
      "Select output mode", {"16-bit stereo", "16-bit mono", "8-bit stereo", "8-bit mono"}, 4, 0};
  for (int i = 0; i < 4; ++i)
    if (kModes[i].bits == config.bits && kModes[i].channels == config.channels) mode.selected = i;
  if (!Choose(mode)) return false;
  chosen.bits = kModes[mode.selected].bits;
  chosen.channels = kModes[mode.selected].channels;

  config = chosen;
  return true;
}

}  // namespace

bool SoundSetupDialogue() {
  // Keys typed while the start-up text showed wait to be read: they are
  // the dialogue's first answers.
  LastScanCode = PortKeyboardLast();
  DrawBackground();
  bool confirmed = RunDialogue(CurrentSoundConfig());
  BiosSetMode(0x03);
  return confirmed;
}

bool MusicSetup() {
  AudioFormat kept;
  if (KeptSoundChoice(kept)) {
    // The program restarted itself: the choice made before stands.
    CurrentSoundConfig() = SoundConfig{kept.output, kept.rate_hz, kept.channels, kept.bits};
    return true;
  }
  if (!SetupDialogueWanted()) return false;
  SetupDialogueShowing(true);
  bool confirmed = SoundSetupDialogue();
  SetupDialogueShowing(false);
  return confirmed;
}
