// The watching keys' rules shared by the window and the page; see
// watching.h.
#include "platform/watching.h"

#include <algorithm>
#include <cstdio>

#include "platform/options.h"

namespace {

// Back within this many frames of a scene's first goes to the one before.
constexpr int64_t kBackToPreviousFrames = 3 * 70;

// The driver's step names (as --scenes takes them) and what a watcher reads.
struct DisplayName {
  const char* step;
  const char* shown;
};
constexpr DisplayName kDisplayNames[] = {
    {"title", "Title"},           {"wobble", "Picture warp"}, {"tunnel1", "Tunnel one"},
    {"mask", "Light rays"},       {"tunnel2", "Tunnel two"},  {"torus", "Torus"},
    {"light", "Lit surface"},     {"closing", "Closing picture"},
};

}  // namespace

int StepVolumeDb(int volume_db, int step_db) {
  return std::max(kVolumeMinDb, std::min(kVolumeMaxDb, volume_db + step_db));
}

int SkipTargetPlace() {
  const SceneSeen* on_screen = SceneOnScreen();
  return std::max(on_screen ? on_screen->index + 1 : 0, JumpTargetPlace() + 1);
}

const SceneSeen* BackTarget(int64_t r) {
  const SceneSeen* on_screen = SceneOnScreen();
  const SceneSeen* target = on_screen;
  if (on_screen && r - on_screen->first_frame < kBackToPreviousFrames && SceneBefore())
    target = SceneBefore();
  return target ? target : SceneBegun();
}

std::string SceneDisplayName(const std::string& name) {
  for (const DisplayName& d : kDisplayNames)
    if (name == d.step) return d.shown;
  return name;
}

std::string WatchingTitle(int64_t r, bool paused, int volume_db, bool muted) {
  int64_t seconds = r / 70;
  char time[32];
  std::snprintf(time, sizeof time, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  std::string title = kProgramName;
  const SceneSeen* scene = SceneBegun();
  if (scene) title += " \u2014 " + SceneDisplayName(scene->name);
  title += " \u2014 ";
  title += time;
  if (paused) title += " \u2014 paused";
  if (muted) title += " \u2014 muted";
  else if (volume_db != 0) title += " \u2014 volume " + std::to_string(volume_db) + " dB";
  return title;
}
