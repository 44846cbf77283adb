// The live host's own keys and what tells a person about them:
//   Space, Pause     pause: the timeline and the music stop together, the
//                    picture stays; again, both go on from where they stood
//   PageDown, N      a jump to the next scene's first displayed frame (on
//                    the closing picture the jump runs to the end)
//   PageUp, B        back to the start of the scene on screen, or of the one
//                    before when it began less than 3 s ago: the program
//                    restarts itself with --start SCENE, keeping the window's
//                    place and full-screen state, the sound chosen in the
//                    set-up dialogue, the volume and mute, so no other state
//                    of the run before can reach the new one
//   + and -, M       the volume heard, in 3 dB steps, and mute
//   C                the CRT look on and off
//   [ and ]          the A/V offset, 10 ms earlier or later picture
//   H, F1            the keys over the picture, until the next key
// Each shows its new state on the on-screen display for a moment; a skip
// shows the name of the scene it lands on.
// The window title names the program, the scene and the demo time; a line
// on standard error gives the keys at start-up. MORVADEMO_HOST_LOG names a
// file for a line per event of these, of the window and of the keys that
// reach the PC (the tests read it).
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/jump.h"
#include "platform/live/live_private.h"
#include "platform/machine.h"
#include "platform/options.h"
#include "platform/os.h"
#include "platform/pc.h"
#include "platform/watching.h"

namespace live {

namespace {

constexpr char kRestartVariable[] = "MORVADEMO_RESTART";
constexpr char kLogVariable[] = "MORVADEMO_HOST_LOG";

bool Paused = false;
int VolumeDb = 0;
bool Muted = false;
std::FILE* Log = nullptr;
std::string LogPath;
Clock::time_point ProgramStart = Clock::now();
const SceneSeen* LoggedScene = nullptr;
bool LoggedDialogue = false;
bool Restarted = false;  // this run was started by the back key
bool SkipShown = false;  // a skip's landing names its scene on the display

std::string Counters() {
  char text[64];
  std::snprintf(text, sizeof text, " %lld %d %lld", static_cast<long long>(DemoFrames.load()),
                RegisteredFrameCount(), static_cast<long long>(LiveHeardFrames()));
  return text;
}

void TogglePause() {
  if (!Paused) {
    Paused = true;
    StopJump();
    HoldTimeline(true);
    HostLog("pause" + Counters());
    OsdMessage("Paused");
  } else {
    Paused = false;
    HostLog("resume" + Counters());
    HoldTimeline(Jumping());
    OsdMessage("Playing");
  }
  UpdateTitle();
}

// The A/V offset keys: the picture 10 ms later or earlier than the sound.
void StepAvOffset(int step_ms) {
  int offset_ms = std::clamp(AvOffsetMs() + step_ms, -1000, 1000);
  SetAvOffset(offset_ms);
  HostLog("av-offset " + std::to_string(offset_ms));
  OsdMessage("A/V offset " + std::string(offset_ms > 0 ? "+" : "") + std::to_string(offset_ms) + " ms");
}

void ChangeVolume(int step_db, bool toggle_mute) {
  if (toggle_mute) Muted = !Muted;
  VolumeDb = StepVolumeDb(VolumeDb, step_db);
  SetVolume(VolumeDb, Muted);
  HostLog("volume " + std::to_string(VolumeDb) + (Muted ? " muted" : ""));
  OsdMessage(Muted ? std::string("Muted") : "Volume " + std::to_string(VolumeDb) + " dB");
  UpdateTitle();
}

// The scene after the one on screen; pressed again during that jump, the
// one after the scene it aims at.
void Skip() {
  if (Paused) TogglePause();
  JumpToScene(SkipTargetPlace());
  SkipShown = true;
}

// The arguments of the restart: the command line as given, without the
// options the restart sets itself.
std::vector<std::string> RestartArguments(const std::string& scene) {
  std::vector<std::string> args;
  const std::vector<std::string>& given = Options.args;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& arg = given[i];
    bool valued = arg == "--start" || arg == "--scale" || arg == "--look" || arg == "--av-offset";
    if (valued) {
      ++i;
      continue;
    }
    if (arg == "--fullscreen" || arg.rfind("--start=", 0) == 0 || arg.rfind("--scale=", 0) == 0 ||
        arg.rfind("--look=", 0) == 0 || arg.rfind("--av-offset=", 0) == 0)
      continue;
    args.push_back(arg);
  }
  // The look and the offset as the keys left them.
  args.push_back(std::string("--look=") + (CrtLook() ? "crt" : "sharp"));
  args.push_back("--av-offset=" + std::to_string(AvOffsetMs()));
  args.push_back("--start");
  args.push_back(scene);
  return args;
}

void Back() {
  const SceneSeen* target = BackTarget(DemoFrames.load());
  if (!target) return;  // nothing of the demo shown yet: it is at its start
  HostLog("back " + std::to_string(DemoFrames.load()));  // the demo time the key acted at
  std::vector<std::string> args = RestartArguments(target->name);
  WindowPlace place;
  bool window = GetWindowPlace(place);
  AudioFormat sound = OpenedFormat();
  char kept[160];
  std::snprintf(kept, sizeof kept, "%d %d %d %d %d %d %d %d %d %d %d %d", window ? 1 : 0, place.x,
                place.y, place.w, place.h, place.fullscreen ? 1 : 0, sound.output, sound.rate_hz,
                sound.channels, sound.bits, VolumeDb, Muted ? 1 : 0);
  std::string logged = "restart";
  for (const std::string& arg : args) logged += " " + arg;
  HostLog(logged);
  OsSetEnvironment(kRestartVariable, kept);
  if (!LogPath.empty()) OsSetEnvironment(kLogVariable, LogPath);
  if (Log) std::fclose(Log);
  Log = nullptr;
  // The run ends as at the fatal stop (a live run has no files to finish).
  CloseLiveHost();
  OsRestartProgram(args, Options.start_dir);
  HostErrorLine("cannot restart the program: %s", std::strerror(errno));
  Halt(71);
}

}  // namespace

bool ControlKey(int sdl_scancode, int sdl_keycode, int sdl_modifiers) {
  // With Ctrl, Alt or the system key held a key is not one of these.
  if (sdl_modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
  bool pause = sdl_scancode == SDL_SCANCODE_SPACE || sdl_scancode == SDL_SCANCODE_PAUSE;
  bool skip = sdl_scancode == SDL_SCANCODE_PAGEDOWN || sdl_keycode == SDLK_n;
  bool back = sdl_scancode == SDL_SCANCODE_PAGEUP || sdl_keycode == SDLK_b;
  bool louder = sdl_keycode == SDLK_PLUS || sdl_keycode == SDLK_EQUALS || sdl_keycode == SDLK_KP_PLUS;
  bool softer = sdl_keycode == SDLK_MINUS || sdl_keycode == SDLK_KP_MINUS;
  bool mute = sdl_keycode == SDLK_m;
  bool look = sdl_keycode == SDLK_c;
  bool earlier = sdl_keycode == SDLK_LEFTBRACKET, later = sdl_keycode == SDLK_RIGHTBRACKET;
  bool help = sdl_keycode == SDLK_h || sdl_scancode == SDL_SCANCODE_F1;
  if (!(pause || skip || back || louder || softer || mute || look || earlier || later || help)) return false;
  // The set-up dialogue is answered with its own keys; these wait for the demo.
  if (SetupDialogueOnScreen.load()) return true;
  if (pause) TogglePause();
  if (skip) Skip();
  if (back) Back();
  if (louder || softer) ChangeVolume(louder ? kVolumeStepDb : -kVolumeStepDb, false);
  if (mute) ChangeVolume(0, true);
  if (look) {
    ToggleLook();
    HostLog(std::string("look ") + (CrtLook() ? "crt" : "sharp"));
  }
  if (earlier || later) StepAvOffset(later ? 10 : -10);
  if (help) OsdToggleHelp();
  return true;
}

void NoteLanding(const std::string& scene) {
  if (SkipShown && !scene.empty()) OsdMessage(SceneDisplayName(scene));
  SkipShown = false;
}

bool HostPaused() { return Paused; }

Clock::duration WaitWhilePaused() {
  if (!Paused) return Clock::duration::zero();
  Clock::time_point began = Clock::now();
  while (Paused) {
    UpdateTitle();  // a screenshot's word goes after its 3 s, paused too
    NoteRetraceDisplayed();  // the demo is held: its screen is what shows
    Present();
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        PresentDueBy(Clock::now() + std::chrono::milliseconds(100)) - Clock::now());
    SDL_WaitEventTimeout(nullptr, int(std::clamp<int64_t>(wait.count() + 1, 1, 100)));
    PumpEvents();
  }
  return Clock::now() - began;
}

void UpdateTitle() {
  // Every wait asks; the title is written out only when what it shows (the
  // second, the scene, the state, a screenshot's word) moved.
  static int64_t shown_second = -1;
  static const SceneSeen* shown_scene = nullptr;
  static int shown_state = -1;
  static std::string shown_notice;
  int64_t r = DemoFrames.load(), second = r / 70;
  const SceneSeen* scene = SceneBegun();
  int state = (Paused ? 1 : 0) | (Muted ? 2 : 0) | (VolumeDb + 1000) << 2;
  std::string notice = ScreenshotNotice();
  if (second == shown_second && scene == shown_scene && state == shown_state && notice == shown_notice) return;
  shown_second = second;
  shown_scene = scene;
  shown_state = state;
  shown_notice = notice;
  SetWindowTitle(WatchingTitle(r, Paused, VolumeDb, Muted) + notice);
}

void NoteLiveFrame() {
  NoteDisplayedFrame(DemoFrames.load());
  const SceneSeen* scene = SceneOnScreen();
  if (scene != LoggedScene) {
    LoggedScene = scene;
    if (scene) HostLog("shows " + scene->name + " " + std::to_string(scene->first_frame));
  }
  // The set-up dialogue waiting for its first key (a test presses them then).
  bool dialogue = SetupDialogueOnScreen.load();
  if (dialogue && !LoggedDialogue) HostLog("dialogue");
  LoggedDialogue = dialogue;
}

bool HostLogging() { return Log != nullptr; }

void HostLog(const std::string& line) {
  if (!Log) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - ProgramStart);
  std::fprintf(Log, "%lld %s\n", static_cast<long long>(ms.count()), line.c_str());
  std::fflush(Log);
}

// The record the back key leaves for the restarted program (Back): twelve
// whole numbers, each within what the back key writes, or none is taken. A
// rate or a sample size no sound card has would reach the player as it is.
bool ParseRestartRecord(const std::string& record, const std::vector<int*>& fields) {
  struct Range {
    long low, high;
  };
  // window, x, y, w, h, full screen, output, rate, channels, bits, volume, mute
  static constexpr Range kRanges[] = {{0, 1},     {-65536, 65536}, {-65536, 65536}, {0, 65536},
                                      {0, 65536}, {0, 1},          {-1, 64},        {8000, 192000},
                                      {1, 2},     {8, 16},         {kVolumeMinDb, kVolumeMaxDb},
                                      {0, 1}};
  const char* at = record.c_str();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0 && *at++ != ' ') return false;
    if (!(*at == '-' || (*at >= '0' && *at <= '9'))) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(at, &end, 10);
    if (errno == ERANGE || value < kRanges[i].low || value > kRanges[i].high) return false;
    *fields[i] = int(value);
    at = end;
  }
  bool sized = *fields[0] == 0 || (*fields[3] > 0 && *fields[4] > 0);
  return *at == '\0' && sized && (*fields[9] == 8 || *fields[9] == 16);
}

void OpenControls() {
  LogPath = OsTakeEnvironment(kLogVariable);
  if (!LogPath.empty()) Log = OsOpenFile(LogPath, "a");
  std::string kept = OsTakeEnvironment(kRestartVariable);
  int window = 0, fullscreen = 0, volume_db = 0, muted = 0;
  WindowPlace place;
  AudioFormat sound;
  if (!kept.empty() && !ParseRestartRecord(kept, {&window, &place.x, &place.y, &place.w, &place.h, &fullscreen,
                                                  &sound.output, &sound.rate_hz, &sound.channels, &sound.bits,
                                                  &volume_db, &muted})) {
    // Not what the back key writes: the run starts as a fresh one.
    HostErrorLine("%s is not a record this program wrote; it is ignored", kRestartVariable);
    kept.clear();
  }
  if (!kept.empty()) {
    place.fullscreen = fullscreen != 0;
    if (window) KeepWindowPlace(place);
    KeepSoundChoice(sound);
    // The volume heard as the key left it, within the keys' range.
    VolumeDb = StepVolumeDb(volume_db, 0);
    Muted = muted != 0;
    SetVolume(VolumeDb, Muted);
    Restarted = true;
    char logged[96];
    std::snprintf(logged, sizeof logged, "kept %d %d %d %d %s %d%s", place.x, place.y, place.w, place.h,
                  place.fullscreen ? "full" : "windowed", VolumeDb, Muted ? " muted" : "");
    HostLog(logged);
  }
}

void AnnounceKeys() {
  if (!Restarted) HostErrorLine("%s", kKeysHint);  // given once, at the first start
}

}  // namespace live
