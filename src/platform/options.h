// The host's command line and the choices it makes: the program's name,
// the parsed options and the scene filter. Parsed once by main(); read by
// the hosts and, through SceneSelected, by the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's name, as it starts every line on standard error, the usage
// and the version line.
inline constexpr char kProgramName[] = "morvademo";

// The window's keys in one line, for the live host's hint at start-up.
inline constexpr char kKeysHint[] =
    "keys: Space pause, PageDown/N next scene, PageUp/B back, +/- volume, M mute, "
    "C CRT look, [/] A/V offset, H/F1 help, F11 full screen, F12 screenshot, "
    "Esc (held) ends a scene";

// The host's command line, parsed once by main().
struct HostOptions {
  std::string data_dir;
  std::string start_dir;  // where the program was started (screenshots)
  bool no_setup = false;
  bool fullscreen = false;
  int scale = 0;  // 0: fit the desktop
  // How the window presents: at the display's refresh (or the host's own
  // pacing where there is no swap control), or on the 70 Hz timer; the
  // look; strict integer scaling; the listener's own sound delay.
  bool present_timer = false;
  bool look_crt = false;
  bool integer_scaling = false;
  int av_offset_ms = 0;
  std::string frame_log;
  std::string wav;
  std::string render;
  std::string png_frames;  // list as given
  std::string png_dir = ".";
  bool seed_given = false;
  uint32_t seed = 0;
  bool hold_esc = false;
  int64_t hold_esc_from = 0;
  int64_t hold_esc_to = 0;
  bool pace_period = true;
  bool scenes_given = false;
  std::string scenes;  // comma-separated, validated
  // The virtual clock's bound in seconds of demo time: a run still going
  // then stops with kExitBoundReached, its outputs finished up to there.
  bool max_seconds_given = false;
  int64_t max_seconds = 1800;
  // --start: the displayed frame to begin at (-1: none), or a scene's name.
  int64_t start_frame = -1;
  std::string start_scene;
  std::vector<std::string> args;  // the command line as given, after the program
  // --video-size, --video-fps, --video-quality: what a --render video holds.
  int video_width = 640, video_height = 400;  // 640x400 (5:6 pixels), 1600x1200 or 2880x2160
  int video_fps = 70;                         // 70 (the display's own rate) or 60
  bool video_archive = false;                 // full-resolution colour (4:4:4) instead of 4:2:0
  bool virtual_clock() const {
    return !frame_log.empty() || !wav.empty() || !render.empty() || !png_frames.empty();
  }
};

extern HostOptions Options;

// The exit codes of the host's own stops (the demo's are 0, 1, 2, 100, 203);
// every one is listed by --help and in the README.
inline constexpr int kExitBadOption = 64;        // or outputs on one file, or on a data file
inline constexpr int kExitNoData = 66;           // the data directory cannot be used
inline constexpr int kExitUnavailable = 69;      // no ffmpeg for --render, no display live
inline constexpr int kExitCannotCreate = 73;     // an output cannot be created
inline constexpr int kExitCannotFinish = 74;     // an output cannot be written in full
inline constexpr int kExitBoundReached = 75;     // the virtual run passed --max-seconds

// Parses argv into Options. Returns -1 to go on, or an exit code (0 for
// --help/--version, 64 for a bad option, with the message printed).
int ParseHostOptions(int argc, char** argv);

// Whether the named scene runs (--scenes); asked by the driver's sequence.
bool SceneSelected(std::string_view name);

// Called by the driver as each step of its sequence begins: its place in
// the sequence (0 the first scene, the closing picture last), the name
// --scenes and --start know it by, and whether it runs and shows anything.
// The hosts name it in the window title and aim their jumps at it.
void SceneBegins(int index, std::string_view name, bool shown);

// Whether the usage lists `flag` ("--seed") as one of the options; the
// page's entry asks it of its address's parameters.
bool HostOptionListed(std::string_view flag);
