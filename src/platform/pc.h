// The emulated PC's state, shared by the machine (machine.cpp) and the hosts
// that show it (live_host.cpp) or capture it (virtual_host.cpp, capture.cpp).
// The demo's modules never include this file; they use machine.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/host.h"

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;
inline constexpr int kTextCells = kTextColumns * kTextRows;

struct PcState {
  alignas(64) uint8_t video[65536];
  uint8_t dac[768];            // 256 entries x red, green, blue, 0..63
  uint8_t text_char[kTextCells];
  uint8_t text_attr[kTextCells];
  int cursor_column = 0;
  int cursor_row = 0;
  bool graphics_mode = false;  // mode 13h set last
  // DAC port state: index and component counter for each direction.
  uint8_t dac_write_index = 0;
  uint8_t dac_write_component = 0;
  uint8_t dac_read_index = 0;
  uint8_t dac_read_component = 0;
  // Port 60h: the last scan code delivered, and a small queue of codes the
  // live host has seen but the demo has not yet read.
  std::atomic<uint8_t> scan_code{0};
  // Bumped on every change of the screen's contents a host may show.
  std::atomic<uint32_t> generation{0};
};

extern PcState Pc;

// The standard VGA mode 13h palette, built by formula.
void BuildDefaultPalette(uint8_t dac[768]);

// Keyboard controller: the live host queues scan codes from key events; the
// virtual host sets the code for the retrace step it is in.
void KeyboardQueue(uint8_t scan_code);
void KeyboardSet(uint8_t scan_code);

// Unicode code point of a CP437 byte (0x84 -> U+00E4 "a umlaut").
char32_t Cp437ToUnicode(uint8_t byte);
std::string Cp437ToUtf8(const uint8_t* bytes, size_t count);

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

// Called first by Halt, with the exit code, when set (never in the program
// itself): a harness that runs the loaders in-process takes control back
// here instead of letting the process exit. If it returns, Halt goes on.
extern void (*HaltHook)(int code);

// Parses argv into Options. Returns -1 to go on, or an exit code (0 for
// --help/--version, 64 for a bad option, with the message printed).
int ParseHostOptions(int argc, char** argv);

// The row the listener hears, or -1 while no music plays (audio.cpp).
int AudioHeardRow();
// Opens the virtual clock's outputs (virtual_host.cpp): 0, or an exit code.
int VirtualHostOpen();
