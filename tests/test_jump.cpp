// Where a jump lands, in-process on the emulated screen: a scene's first
// displayed frame is the first that differs from the screen it began on and
// is not black; a step that shows nothing has none.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/jump.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/pc.h"

namespace {

// A cleared graphics screen on a black palette, as between two scenes.
void ClearedScreen() {
  BiosSetMode(0x13);
  std::memset(Pc.dac, 0, sizeof Pc.dac);
}

}  // namespace

TEST(JumpLanding, OnTheFirstFrameThatShowsSomething) {
  ClearedScreen();
  JumpToScene(0);
  SceneBegins(0, "first", true);
  EXPECT_FALSE(NoteDisplayedFrame(10));  // nothing changed
  Pc.dac[3 * 5] = 40;                    // a palette set up, on a screen of colour 0
  EXPECT_FALSE(NoteDisplayedFrame(11));
  Pc.video[100] = 5;                     // the first pixel in that colour
  EXPECT_TRUE(NoteDisplayedFrame(12));
  EXPECT_FALSE(Jumping());
  ASSERT_NE(SceneOnScreen(), nullptr);
  EXPECT_EQ(SceneOnScreen()->name, "first");
  EXPECT_EQ(SceneOnScreen()->first_frame, 12);

  // A step that shows nothing is passed; the next shown one is the target.
  ClearedScreen();
  JumpToScene(SceneOnScreen()->index + 1);
  SceneBegins(1, "left-out", false);
  Pc.dac[0] = 63;  // its driver's steps may change the screen
  EXPECT_FALSE(NoteDisplayedFrame(20));
  ClearedScreen();
  SceneBegins(2, "second", true);
  Pc.dac[0] = 63;  // a cleared screen shown in a colour is a picture
  EXPECT_TRUE(NoteDisplayedFrame(21));
  EXPECT_EQ(SceneOnScreen()->name, "second");
  EXPECT_EQ(SceneBefore()->name, "first");
}

TEST(JumpLanding, ByNameOnlyOnceThatSceneHasBegun) {
  ClearedScreen();
  JumpToSceneNamed("later");
  SceneBegins(10, "sooner", true);
  Pc.video[0] = 1;
  Pc.dac[3] = 20;
  EXPECT_FALSE(NoteDisplayedFrame(30));  // shown, but not the one asked for
  EXPECT_TRUE(Jumping());
  EXPECT_EQ(JumpTargetPlace(), -1);  // not yet begun
  ClearedScreen();
  SceneBegins(11, "later", true);
  EXPECT_EQ(JumpTargetPlace(), 11);
  Pc.video[0] = 1;
  Pc.dac[3] = 20;
  EXPECT_TRUE(NoteDisplayedFrame(31));

  JumpToFrame(40);
  EXPECT_FALSE(NoteDisplayedFrame(39));
  EXPECT_TRUE(NoteDisplayedFrame(40));
  EXPECT_FALSE(Jumping());
}
