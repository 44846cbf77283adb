// The sound set-up dialogue driven through the keyboard port, as a person at
// the live window would: scripted key presses arrive one per Idle().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/setup.h"
#include "sound/sound.h"
#include "support/test_host.h"

namespace {

// These are press codes with bit 7 clear. Press() sets that bit for the release, so Enter goes in
// as 1C and comes out as 9C.
constexpr uint8_t kEnter = 0x1C, kEsc = 0x01, kUp = 0x48, kDown = 0x50, kEnd = 0x4F;

std::vector<uint8_t> Script;  // scan codes still to arrive
size_t Position = 0;
int Idles = 0;
bool RanOut = false;
std::string FirstScreen;  // the text screen at the first wait

// Takes characters only, without attributes. The newline after each row keeps a searched phrase
// from matching across the end of one row and the start of the next.
std::string ScreenText() {
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    text.append(reinterpret_cast<const char*>(Pc.text_char + row * kTextColumns), kTextColumns);
    text += '\n';
  }
  return text;
}

// Runs as test_host::OnWait and hands over at most one code per call. The first call copies the
// screen before it queues a key, so FirstScreen is the menu as yet untouched.
void ScriptIdle() {
  if (Idles++ == 0) FirstScreen = ScreenText();
  if (Position < Script.size()) {
    KeyboardQueue(Script[Position++]);
  } else if (Idles > 10000 && !RanOut) {
    // Without this a dialogue still waiting after the script's end would hang the test. A single
    // Esc ends it, and RanOut makes the case fail.
    RanOut = true;  // the dialogue wants more keys than the script has: let it go
    KeyboardQueue(kEsc);
  }
}

struct SetupDialogue : ::testing::Test {
  test_host::Active host;
  void SetUp() override { Reset(); }
  // Static and separate from SetUp so that a test looping over cases can start each one afresh;
  // the script, the options and the sound configuration are all globals.
  static void Reset() {
    test_host::OnWait = ScriptIdle;
    test_host::Outputs = {"Default output (test)", "Second card"};
    test_host::SetInteractive(true);
    Options.no_setup = false;
    for (int i = 0; i < 32; ++i) PortIn(kPortKeyboard);  // drain what earlier tests left
    KeyboardSet(0);
    BiosSetMode(0x03);
    MusicSetDefaults();
    Script.clear();
    Position = 0;
    Idles = 0;
    RanOut = false;
    FirstScreen.clear();
  }
  // Each key pressed and let go.
  static void Press(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) {
      Script.push_back(k);
      Script.push_back(uint8_t(k | 0x80));
    }
  }
};

// Compares the four fields that the cases fill in.
bool Same(const SoundConfig& a, const SoundConfig& b) {
  return a.output == b.output && a.rate_hz == b.rate_hz && a.channels == b.channels &&
         a.bits == b.bits;
}

}  // namespace

TEST_F(SetupDialogue, KeysPickTheConfiguration) {
  struct Case {
    const char* what;
    SoundConfig start;
    std::vector<uint8_t> keys;
    bool confirmed;
    SoundConfig result;
  } cases[] = {
      {"Enter three times keeps the defaults",
       {0, 44100, 2, 16},
       {kEnter, kEnter, kEnter},
       true,
       {0, 44100, 2, 16}},
      {"Esc keeps the defaults", {0, 44100, 2, 16}, {kEsc}, false, {0, 44100, 2, 16}},
      {"every menu changed",
       {0, 44100, 2, 16},
       {kDown, kEnter, kUp, kEnter, kEnd, kEnter},
       true,
       {1, 22050, 1, 8}},
      {"up from the top wraps to No Sound, which needs no rate or mode",
       {0, 44100, 2, 16},
       {kUp, kEnter},
       true,
       {-1, 44100, 2, 16}},
      {"down from the bottom wraps to the top",
       {0, 44100, 2, 16},
       {kEnter, kDown, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kEnter},
       true,
       {0, 11025, 1, 16}},
      {"the configuration in force is preselected",
       {1, 11025, 1, 8},
       {kEnter, kEnter, kEnter},
       true,
       {1, 11025, 1, 8}},
      {"No Sound in force is preselected", {-1, 22050, 2, 16}, {kEnter}, true, {-1, 22050, 2, 16}},
      {"Esc in the last menu throws away the earlier choices",
       {0, 44100, 2, 16},
       {kDown, kEnter, kDown, kEnter, kEsc},
       false,
       {0, 44100, 2, 16}},
  };
  for (const Case& c : cases) {
    Reset();
    // Must follow Reset(), whose MusicSetDefaults() would overwrite the starting configuration.
    CurrentSoundConfig() = c.start;
    for (uint8_t k : c.keys) Press({k});
    EXPECT_EQ(MusicSetup(), c.confirmed) << c.what;
    EXPECT_FALSE(RanOut) << c.what;
    // The script ends with a release, but the dialogue returns on the press before it. Three
    // Enters make six codes, of which five are taken.
    EXPECT_EQ(Position, Script.size() - 1) << c.what << ": the dialogue ends on the last press";
    EXPECT_TRUE(Same(CurrentSoundConfig(), c.result)) << c.what;
  }
}

TEST_F(SetupDialogue, ShowsTitleMenuAndHelpThenLeavesAClearedScreen) {
  Press({kEnter, kEnter, kEnter});
  EXPECT_TRUE(MusicSetup());
  for (const char* text :
       {"Sound System configuration", "Use arrows to select, Enter to confirm or Esc to cancel",
        "Select Sound Card", "Default output (test)", "Second card", "No Sound"})
    EXPECT_NE(FirstScreen.find(text), std::string::npos) << text << "\n" << FirstScreen;
  // Back to a cleared text screen for the demo.
  EXPECT_EQ(ScreenText().find_first_not_of(" \n"), std::string::npos);
  EXPECT_FALSE(Pc.graphics_mode);
}

TEST_F(SetupDialogue, AKeyAlreadyDownIsNotAPress) {
  // Down is held before the dialogue opens. Were it counted as a press, the first Enter would
  // confirm output 1 instead of 0.
  KeyboardSet(kDown);
  Press({kEnter, kEnter, kEnter});
  EXPECT_TRUE(MusicSetup());
  EXPECT_EQ(CurrentSoundConfig().output, 0);
}

TEST_F(SetupDialogue, SkippedWhenNobodyCanAnswer) {
  // If the dialogue did open, these keys would move to output 1, which the last check would
  // notice.
  Press({kDown, kEnter});
  test_host::SetInteractive(false);
  EXPECT_FALSE(MusicSetup());
  // Interactive again, so that the second call is refused because of no_setup alone.
  test_host::SetInteractive(true);
  Options.no_setup = true;
  EXPECT_FALSE(MusicSetup());
  Options.no_setup = false;
  // No wait took place, so neither call got as far as asking for a key.
  EXPECT_EQ(Idles, 0);
  EXPECT_EQ(CurrentSoundConfig().output, 0);
}
