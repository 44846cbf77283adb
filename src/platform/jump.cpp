// The jump targets and the scenes as they began and first showed; see
// jump.h for what a jump is and where it lands.
#include "platform/jump.h"

#include <climits>
#include <cstring>
#include <deque>

#include "platform/options.h"
#include "platform/pc.h"

namespace {

enum class Target { None, Frame, Scene };

Target JumpTarget = Target::None;
int64_t TargetFrame = 0;
int TargetIndex = INT_MAX;  // until the named scene has begun
std::string TargetName;
bool ThroughWaits = false;
bool FromStart = false;  // the jump in progress is the one --start asks for

// In the order they began (kept in place); made on first use, as nothing
// may allocate before main().
std::deque<SceneSeen>& Scenes() {
  static std::deque<SceneSeen> scenes;
  return scenes;
}
int Begun = -1;                 // index into Scenes of the shown step begun last
int OnScreen = -1;              // index into Scenes of the last first frame
int Before = -1;                // index into Scenes of the first frame before it

// The screen as the scene watched for began: its first frame is the first
// that differs from it and is not black.
bool Watching = false;
uint8_t EntryVideo[64000];
uint8_t EntryDac[768];

bool ScreenBlack() {
  bool lit[256];
  bool any = false;
  for (int i = 0; i < 256; ++i) {
    lit[i] = (Pc.dac[i * 3] | Pc.dac[i * 3 + 1] | Pc.dac[i * 3 + 2]) != 0;
    any = any || lit[i];
  }
  if (!any) return true;  // a palette faded to black: no pixel to look at
  // A screen of one colour (cleared between scenes), eight pixels at a time.
  uint64_t one = 0x0101010101010101ull * Pc.video[0], differ = 0;
  for (int i = 0; i < 64000; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, Pc.video + i, 8);
    differ |= eight ^ one;
  }
  if (differ == 0) return !lit[Pc.video[0]];
  for (int i = 0; i < 64000; ++i)
    if (lit[Pc.video[i]]) return false;
  return true;
}

// Whether two blocks hold the same bytes, eight at a time: asked at every
// step of a jump while a scene's first frame is awaited, where a byte-wise
// memcmp (the wasm build's) costs more than the step.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  uint64_t differ = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    differ |= x ^ y;
  }
  for (; i < size; ++i) differ |= a[i] ^ b[i];
  return differ == 0;
}

bool FirstFrameOnScreen() {
  if (!Watching || !Pc.graphics_mode) return false;
  if (SameBytes(EntryVideo, Pc.video, sizeof EntryVideo) && SameBytes(EntryDac, Pc.dac, sizeof EntryDac))
    return false;
  return !ScreenBlack();
}

}  // namespace

void SceneBegins(int index, std::string_view name, bool shown) {
  Scenes().push_back(SceneSeen{index, std::string(name), shown, -1});
  if (JumpTarget == Target::Scene && TargetIndex == INT_MAX && name == TargetName) TargetIndex = index;
  // A step that shows nothing (left out by --scenes) is jumped through too:
  // the driver's fades on a cleared screen are waits like any other.
  if (ThroughWaits && JumpTarget == Target::None) JumpToScene(index);
  Watching = shown;
  if (!shown) return;
  Begun = int(Scenes().size()) - 1;
  std::memcpy(EntryVideo, Pc.video, sizeof EntryVideo);
  std::memcpy(EntryDac, Pc.dac, sizeof EntryDac);
}

bool NoteDisplayedFrame(int64_t r) {
  bool first = FirstFrameOnScreen();
  if (first) {
    Watching = false;
    Scenes()[size_t(Begun)].first_frame = r;
    if (OnScreen >= 0) Before = OnScreen;
    OnScreen = Begun;
  }
  bool lands = (JumpTarget == Target::Frame && r >= TargetFrame) ||
               (JumpTarget == Target::Scene && first && Scenes()[size_t(Begun)].index >= TargetIndex);
  if (lands) JumpTarget = Target::None;
  return lands;
}

bool Jumping() { return JumpTarget != Target::None; }

// A new target: from here on the jump is no longer the one --start armed.
static void Aim(Target target) {
  JumpTarget = target;
  FromStart = false;
}

void JumpToFrame(int64_t r) {
  Aim(Target::Frame);
  TargetFrame = r;
}

void JumpToScene(int index) {
  Aim(Target::Scene);
  TargetIndex = index;
  TargetName.clear();
}

void JumpToSceneNamed(const std::string& name) {
  Aim(Target::Scene);
  TargetIndex = INT_MAX;
  TargetName = name;
  for (const SceneSeen& scene : Scenes())
    if (scene.name == name) TargetIndex = scene.index;
}

int JumpTargetPlace() {
  return JumpTarget == Target::Scene && TargetIndex != INT_MAX ? TargetIndex : -1;
}

void EndJump() { JumpTarget = Target::None; }

int JumpSamplesOfFrame(int64_t r, int rate_hz) { return int(r * rate_hz / 70 - (r - 1) * rate_hz / 70); }

bool LiveJumpLands(int64_t r) {
  if (NoteDisplayedFrame(r)) return true;
  if (!Jumping() || r < Options.max_seconds * 70) return false;
  EndJump();
  HostErrorLine("the jump came to %lld s of the demo (displayed frame %lld) without reaching what it was for; "
                "the demo plays on from there",
                static_cast<long long>(Options.max_seconds), static_cast<long long>(r));
  return true;
}

void JumpAtStart() {
  if (!Options.start_scene.empty()) JumpToSceneNamed(Options.start_scene);
  else if (Options.start_frame > 0) JumpToFrame(Options.start_frame);
  FromStart = Jumping();
}

void SayStartNotReached(int64_t r) {
  if (!FromStart || !Jumping()) return;
  HostErrorLine("the run ended at %02lld:%02lld, before the moment --start asks for",
                static_cast<long long>(r / 70 / 60), static_cast<long long>(r / 70 % 60));
}

void JumpThroughWaits(bool on) {
  ThroughWaits = on;
  if (on && JumpTarget == Target::None) JumpToScene(0);
}

const SceneSeen* SceneBegun() { return Begun >= 0 ? &Scenes()[size_t(Begun)] : nullptr; }
const SceneSeen* SceneOnScreen() { return OnScreen >= 0 ? &Scenes()[size_t(OnScreen)] : nullptr; }
const SceneSeen* SceneBefore() { return Before >= 0 ? &Scenes()[size_t(Before)] : nullptr; }

int64_t JumpThroughDelay(int64_t left_us, bool (*step)()) {
  int64_t steps = (left_us * 70 + 999999) / 1000000;
  while (steps > 0 && step()) --steps;
  return steps * 1000000 / 70;
}
