// The live host's jumps: the virtual clock's retrace step performed by the
// main thread, as fast as it goes, with the timeline held; on the frame the
// jump lands on, the live clock takes over from exactly that state and the
// device plays on from the music's position.
#include "platform/jump.h"

#include <string>

#include "platform/live/live_private.h"
#include "platform/machine.h"
#include "platform/pc.h"

namespace live {

namespace {

// Keys are read every few milliseconds of a jump, not every step.
constexpr auto kEventsEvery = std::chrono::milliseconds(8);
Clock::time_point LastEvents;
bool Stepping = false;  // the jump in progress has taken its first step

// For the test log: R and the music's sample frame at the device's rate;
// while the timeline is held, all that is rendered counts as heard.
std::string MusicPosition() {
  return "music " + std::to_string(DemoFrames.load()) + " " + std::to_string(LiveHeardFrames()) + " " +
         std::to_string(OpenedFormat().rate_hz);
}

void Land() {
  // The frame as the jump leaves it, with the heard position still the
  // rendered one, before the timeline takes over.
  Stepping = false;
  std::string line = FrameLogText(DemoFrames.load(), true);
  std::string music = MusicPosition();
  if (!HostPaused()) HoldTimeline(false);
  NoteLanding(SceneOnScreen() ? SceneOnScreen()->name : "");
  WindowExposed();
  UpdateTitle();
  NoteRetraceDisplayed();
  Present();
  HostLog("land " + std::string(SceneOnScreen() ? SceneOnScreen()->name : "-") + " " + line);
  HostLog(music);
}

}  // namespace

bool JumpStep() {
  if (!Jumping() || SetupDialogueOnScreen.load()) return false;
  if (!Stepping) {
    Stepping = true;
    HoldTimeline(true);
    LastEvents = Clock::now();
    HostLog("jump " + std::to_string(DemoFrames.load()));
    HostLog(MusicPosition());
  }
  int64_t r = DemoFrames.fetch_add(1) + 1;
  // The music's share: what brings it to where the virtual clock has it
  // after step r (the device had taken a little more than the picture had
  // shown when the jump began).
  RenderAndDiscard(JumpSamplesDue(r));
  RunRoutineOnce();
  if (Clock::now() - LastEvents >= kEventsEvery) {
    LastEvents = Clock::now();
    PumpEvents();  // may retarget the jump, stop it, restart or end the run
    if (!Jumping()) return true;
  }
  if (LiveJumpLands(r)) Land();
  return true;
}

void StopJump() {
  if (!Jumping()) return;
  EndJump();
  Land();
}

}  // namespace live
