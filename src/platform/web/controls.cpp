// The watching keys and the page's control bar, with the window's rules:
// Space, Pause or the play button pauses the timeline and the music
// together; PageDown, N or the next button jumps to the next scene's first
// picture; PageUp, B or the previous button starts again at the scene on
// screen (or the one before); + and - or the volume slider set the volume,
// M mutes. The position slider hands the page a fresh run of the program
// that jumps from its start to the frame, as --start does, so it lands on
// the virtual clock's frame exactly (a jump from the live run's own state
// would land a few ticks off it); back is such a fresh run at its scene.
// The arrow keys' 5 s forward jump from here. The volume, mute and the sound chosen go over
// to the new run; nothing else of this one does.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/jump.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/watching.h"
#include "platform/web/web_private.h"

EM_JS(void, web_title, (const char* title), { Module.web.title(UTF8ToString(title)); });
EM_JS(void, web_controls, (int paused, int volume_db, int muted),
      { Module.web.controls(paused !== 0, volume_db, muted !== 0); });
EM_JS(void, web_restart, (const char* start, const int* kept, int count), {
  Module.web.restart(UTF8ToString(start), Array.from(HEAP32.subarray(kept >> 2, (kept >> 2) + count)));
});

namespace webhost {

bool Paused = false;
bool JumpHeld = false;

namespace {

int VolumeDb = 0;
bool Muted = false;
// A seek or back made while paused lands paused, as a video player's does.
bool PauseOnLanding = false;
double LastYieldMs = 0;
int64_t JumpCredit = 0;  // music rendered before the jump began but not heard

std::string Counters() {
  char text[64];
  std::snprintf(text, sizeof text, " %lld %d %lld", static_cast<long long>(DemoFrames),
                RegisteredFrameCount(), static_cast<long long>(WebHeardFrames()));
  return text;
}

void TogglePause();

void ApplyVolume() { SetGain(Muted ? 0.0 : std::pow(10.0, VolumeDb / 20.0)); }

// The frame a jump lands on: the frame as the jump leaves it (the heard
// position still the rendered one) is logged, then the timeline starts
// afresh from now and the worklet drops what it had queued and plays the
// music from here.
void Land() {
  std::string line = FrameLogText(DemoFrames, true);
  if (JumpHeld) {
    JumpHeld = false;
    AudioNoOneListens(false);
    RebaseTimeline();
    RestartSoundHere();
    if (!Paused) HoldSound(false);
  }
  UpdateTitle();
  Present();
  HostLog("land " + std::string(SceneOnScreen() ? SceneOnScreen()->name : "-") + " " + line);
  if (PauseOnLanding && !Paused) TogglePause();
  PauseOnLanding = false;
}

void StopJump() {
  if (!Jumping()) return;
  EndJump();
  Land();
}

void TogglePause() {
  if (!Paused) {
    Paused = true;
    StopJump();
    HoldSound(true);
    HostLog("pause" + Counters());
  } else {
    HostLog("resume" + Counters());
    Paused = false;
    RebaseTimeline();
    if (!JumpHeld) HoldSound(false);
  }
  UpdateTitle();
}

void ChangeVolume(int volume_db, bool toggle_mute) {
  if (toggle_mute) Muted = !Muted;
  VolumeDb = StepVolumeDb(volume_db, 0);
  ApplyVolume();
  HostLog("volume " + std::to_string(VolumeDb) + (Muted ? " muted" : ""));
  UpdateTitle();
}

void Skip() {
  if (Paused) TogglePause();
  JumpToScene(SkipTargetPlace());
}

// A moment for --start that lands on displayed frame r: its milliseconds
// rounded up, so that the option's rule (ms x 70 / 1000, rounded down)
// gives r again.
std::string StartSeconds(int64_t r) {
  int64_t ms = (r * 1000 + 69) / 70;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  return text;
}

// Hands the page a fresh run that starts at `start` (a --start value, or
// empty for the demo's beginning) with this run's volume, mute and sound,
// and ends this one without showing its last screen.
[[noreturn]] void RestartAt(const std::string& start) {
  AudioFormat sound = ChosenSound();
  int kept[] = {VolumeDb, Muted ? 1 : 0, sound.output, sound.rate_hz, sound.channels, sound.bits, Paused ? 1 : 0};
  HostLog("restart --start " + (start.empty() ? std::string("0") : start));
  Restarting = true;
  web_restart(start.c_str(), kept, 7);
  Halt(0);
}

// Back: a fresh run at the scene on screen (or the one before).
void Back() {
  const SceneSeen* target = BackTarget(DemoFrames);
  if (!target) return;  // nothing of the demo shown yet: it is at its start
  RestartAt(target->name);
}

}  // namespace

void OpenControls(const int* kept) {
  if (kept) {
    VolumeDb = StepVolumeDb(kept[0], 0);
    Muted = kept[1] != 0;
    PauseOnLanding = kept[6] != 0;
  }
  ApplyVolume();
}

void UpdateTitle() {
  static std::string shown;
  static int controls = -1;
  std::string title = WatchingTitle(DemoFrames, Paused, VolumeDb, Muted);
  if (title != shown) {
    shown = title;
    web_title(title.c_str());
  }
  int now = (Paused ? 1 : 0) | (Muted ? 2 : 0) | (VolumeDb + 100) << 2;
  if (now != controls) {
    controls = now;
    web_controls(Paused, VolumeDb, Muted);
  }
}

bool JumpStep() {
  if (!Jumping() || SetupDialogueOnScreen.load()) return false;
  if (!JumpHeld) {
    JumpCredit = RenderedAhead();
    JumpHeld = true;
    // The music the jump renders is thrown away: mixed at the least cost.
    AudioNoOneListens(true);
    HoldSound(true);
    LastYieldMs = emscripten_get_now();
    HostLog("jump " + std::to_string(DemoFrames));
  }
  int64_t r = ++DemoFrames;
  int64_t share = JumpSamplesOfFrame(r, SoundRateHz());
  int64_t queued = std::min(share, JumpCredit);
  JumpCredit -= queued;
  RenderAndDiscard(int(share - queued));
  RunRetraceRoutine();
  if (emscripten_get_now() - LastYieldMs >= 50) {
    YieldToPage();
    LastYieldMs = emscripten_get_now();
    PumpEvents();  // may retarget the jump, stop it, restart or end the run
    if (!Jumping()) return true;
  }
  if (LiveJumpLands(r)) Land();
  return true;
}

void SeekTo(int64_t r, bool from_here) {
  // The set-up dialogue is answered first; the demo's time starts after it.
  if (SetupDialogueOnScreen.load()) return;
  if (r < 0) r = 0;
  // Paused, the start too is a landing (on the first frame), to stay paused on.
  if (!from_here || r <= DemoFrames) RestartAt(r == 0 && !Paused ? std::string() : StartSeconds(std::max<int64_t>(r, 1)));
  PauseOnLanding = Paused;
  if (Paused) TogglePause();
  HostLog("seek " + std::to_string(r));
  JumpToFrame(r);
}

void SetVolumeDb(int volume_db) {
  if (StepVolumeDb(volume_db, 0) != VolumeDb) ChangeVolume(volume_db, false);
}

void WatchingKeyPressed(int key) {
  // The set-up dialogue is answered with its own keys; these wait for the demo.
  if (SetupDialogueOnScreen.load()) return;
  if (key == kPauseKey || (key == kPlayKey && Paused) || (key == kHoldKey && !Paused)) TogglePause();
  if (key == kSkipKey) Skip();
  if (key == kBackKey) Back();
  if (key == kLouderKey || key == kSofterKey)
    ChangeVolume(VolumeDb + (key == kLouderKey ? kVolumeStepDb : -kVolumeStepDb), false);
  if (key == kMuteKey) ChangeVolume(VolumeDb, true);
  if (key == kRewindKey || key == kForwardKey) SeekTo(DemoFrames + (key == kForwardKey ? 5 : -5) * 70, true);
  if (key == kHomeKey) SeekTo(0, false);
}

}  // namespace webhost
