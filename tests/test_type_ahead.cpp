// Keys typed before the demo reads the keyboard wait for it, as in the PC
// BIOS's type-ahead buffer: the sound set-up dialogue takes the keys pressed
// while the start-up text showed as its answers, and the buffer holds 15.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "sound/setup.h"
#include "sound/sound.h"
#include "support/test_host.h"

namespace {

constexpr uint8_t kEnter = 0x1C, kEsc = 0x01, kDown = 0x50, kA = 0x1E;

struct TypeAhead : ::testing::Test {
  test_host::Active host;
  int idles = 0;
  void SetUp() override {
    test_host::Outputs = {"Default output (test)", "Second card"};
    test_host::SetInteractive(true);
    // Nobody answers once the dialogue waits: after a while it is let go.
    test_host::OnWait = [this] {
      if (++idles == 5000) KeyboardQueue(kEsc);
    };
    Options.no_setup = false;
    Drain();
    KeyboardSet(0);
    BiosSetMode(0x03);
    MusicSetDefaults();
  }
  static void Drain() {
    for (int i = 0; i < 64; ++i) PortIn(kPortKeyboard);
  }
  static void Type(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) {
      KeyboardQueue(k);
      KeyboardQueue(uint8_t(k | 0x80));
    }
  }
};

}  // namespace

TEST_F(TypeAhead, KeysTypedBeforeTheDialogueAnswerIt) {
  // Down on the card menu (the second card), then Enter on every menu.
  Type({kDown, kEnter, kEnter, kEnter});
  EXPECT_TRUE(MusicSetup());
  EXPECT_LT(idles, 5000) << "the dialogue waited for keys it had already been given";
  EXPECT_EQ(CurrentSoundConfig().output, 1);
  EXPECT_EQ(CurrentSoundConfig().rate_hz, 44100);
}

TEST_F(TypeAhead, HoldsFifteenPressesAndDropsTheRestWithTheirReleases) {
  for (int i = 0; i < 20; ++i) Type({kA});
  int presses = 0, releases = 0;
  for (int i = 0; i < 64; ++i) {
    uint8_t before = PortKeyboardLast();
    uint8_t code = PortIn(kPortKeyboard);
    if (code == before && i > 0) break;  // nothing more waited
    (code & 0x80 ? releases : presses) += 1;
  }
  EXPECT_EQ(presses, 15);
  EXPECT_EQ(releases, 15);
  // Once read, the buffer takes keys again.
  Type({kEnter});
  EXPECT_EQ(PortIn(kPortKeyboard), kEnter);
  EXPECT_EQ(PortIn(kPortKeyboard), kEnter | 0x80);
}
