// The emulated PC's state, shared by the machine (machine/*.cpp) and the
// hosts that show it (live/*.cpp) or capture it (virtual/*.cpp, screen.cpp).
// Private to src/platform and its tests; the demo's modules use machine.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host.h"
#include "platform/options.h"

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

// The console's echo goes to standard error from now on: the virtual host
// calls it when standard output is the file of one of its outputs, so that
// the console text does not land in the frame log or the WAV.
void ConsoleEchoToStandardError();

// Called first by Halt, with the exit code, when set (never in the program
// itself): a harness that runs the loaders in-process takes control back
// here instead of letting the process exit. If it returns, Halt goes on.
extern void (*HaltHook)(int code);

// Makes memory running out anywhere (operator new, the player library's
// buffers) the "Runtime error 203" stop, as GetMem's is, and keeps a
// reserve for the stop's own steps. Called by main() first.
void StopOnOutOfMemory();

// The row the listener hears, or -1 while no music plays (audio.cpp); read
// by the virtual host for the frame log and by nothing else.
int AudioHeardRow();
// Opens the virtual clock's outputs (virtual/host.cpp): 0, or an exit code.
// Called by main() after it chose the virtual host.
int VirtualHostOpen();
// The data files the run reads (names in the data directory, the current
// one): VirtualHostOpen refuses an output on one of them, which it would
// overwrite before it is read. Called by main() before VirtualHostOpen.
void KeepOutputsOffDataFiles(const char* const* names, int count);

// Says whether anyone hears or keeps the music this run renders (audio.cpp);
// set by VirtualHostOpen, and by the page's jump for as long as it
// fast-forwards; false (heard) until then. The kit takes it up at its next
// render.
void AudioNoOneListens(bool unheard);

// A host's way to the music's rows worked out elsewhere (the page's virtual
// clock: web/mixer.cpp, on a worker), registered with AudioRowsFrom before
// the music starts; audio.cpp hands it the kit's offer (start), asks it for
// each slice's rows (rows) and ends it with the music (stop). It is taken
// only while AudioNoOneListens(true) stands, set once for the whole run.
struct RowsElsewhere {
  bool (*start)(const uint8_t* module, size_t bytes, int rate_hz);
  bool (*rows)(int64_t slice, uint16_t rows[3]);
  void (*stop)();
};
void AudioRowsFrom(const RowsElsewhere* source);

// One frame-log line for displayed frame r, without its line end:
// R MODE FRAMECOUNT ROW VIDEO DAC, ROW "-" unless with_row (virtual/host.cpp).
// Written by the virtual host's frame log and the live host's test log.
std::string FrameLogText(int64_t r, bool with_row);

// Whether the sound set-up dialogue shows now (audio.cpp): the live host
// holds its jumps and its demo time meanwhile.
extern std::atomic<bool> SetupDialogueOnScreen;
// The sound a restart of the program keeps (audio.cpp), set by the live
// host as it opens; the sound kit takes it instead of asking again.
void KeepSoundChoice(const AudioFormat& choice);

// The demo's tick count as the driver registered it (RegisterFrameCount),
// 0 before that; read by the virtual host for the frame log.
int32_t RegisteredFrameCount();

// One line on standard error, printf-style, with the program's name in
// front ("morvademo: "): the hosts' messages about their own outputs.
[[gnu::format(printf, 1, 2)]] void HostErrorLine(const char* format, ...);
