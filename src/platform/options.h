// The host's command line and the choices it makes: the program's name,
// the parsed options and the scene filter. Parsed once by main(); read by
// the hosts and, through SceneSelected, by the driver.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The program's name, as it starts every line on standard error, the usage
// and the version line.
inline constexpr char kProgramName[] = "morvademo";

// The host's command line, parsed once by main().
struct HostOptions {
  std::string data_dir;
  std::string start_dir;  // where the program was started (screenshots)
  bool no_setup = false;
  bool fullscreen = false;
  int scale = 0;  // 0: fit the desktop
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
  bool virtual_clock() const {
    return !frame_log.empty() || !wav.empty() || !render.empty() || !png_frames.empty();
  }
};

extern HostOptions Options;

// Parses argv into Options. Returns -1 to go on, or an exit code (0 for
// --help/--version, 64 for a bad option, with the message printed).
int ParseHostOptions(int argc, char** argv);

// Whether the named scene runs (--scenes); asked by the driver's sequence.
bool SceneSelected(std::string_view name);
