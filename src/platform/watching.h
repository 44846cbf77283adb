// The watching keys' rules, the same in the window and in the page: where
// skip and back go, the volume's steps and the title that shows the state.
// Private to src/platform: used by the live host (live/controls.cpp) and
// the browser's (web/controls.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/jump.h"

// The volume heard, in steps of 3 dB from -45 to +12 dB (0: as rendered).
inline constexpr int kVolumeStepDb = 3;
inline constexpr int kVolumeMinDb = -45;
inline constexpr int kVolumeMaxDb = 12;

// The volume after a step of the louder or softer key, kept in its range;
// called by both hosts' volume keys.
int StepVolumeDb(int volume_db, int step_db);

// The place the skip key jumps to (both hosts' skip key): the scene after
// the one on screen, or, pressed again during that jump, the one after the
// scene it aims at.
int SkipTargetPlace();

// The scene the back key starts again at displayed frame r (both hosts'
// back key): the one on screen, or the one before when it began less than
// 3 s ago; before any first picture the step begun; null before the demo's
// first step.
const SceneSeen* BackTarget(int64_t r);

// A step's name as a watcher reads it ("Picture warp" for wobble, "Light
// rays" for mask, ...); the name itself for one not in the table. Used by
// the titles, the window's on-screen display and the page's control bar.
std::string SceneDisplayName(const std::string& name);

// The title of displayed frame r: "morvademo — SCENE — MM:SS" (SCENE as
// SceneDisplayName gives it), then
// " — paused" and " — muted" or " — volume N dB" (N not 0). Set by the
// hosts on every live wait.
std::string WatchingTitle(int64_t r, bool paused, int volume_db, bool muted);
