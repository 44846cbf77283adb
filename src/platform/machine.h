// The emulated PC as the demo's own modules see it: video memory, the VGA
// DAC and keyboard ports, the video BIOS modes, the text console, the retrace
// timer, memory blocks, delays and the time of day, the pseudo-random
// generator and the fatal stop. Nothing here names the host that runs it:
// the same calls work under the live window and under the virtual clock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// ---- Video memory -------------------------------------------------------

// The 65536-byte display segment; the first 64000 bytes are the 320x200
// picture in mode 13h. Written by the scenes and the driver at any time.
extern uint8_t* const VideoMemory;

// ---- I/O ports -----------------------------------------------------------

// The ports the demo touches: 3C7h, 3C8h, 3C9h (DAC) and 60h (keyboard).
// Called by the graphics unit for the palette and by the scenes for Esc.
void PortOut(uint16_t port, uint8_t value);
uint8_t PortIn(uint16_t port);

inline constexpr uint16_t kPortKeyboard = 0x60;
inline constexpr uint16_t kPortDacReadIndex = 0x3C7;
inline constexpr uint16_t kPortDacWriteIndex = 0x3C8;
inline constexpr uint16_t kPortDacData = 0x3C9;
inline constexpr uint8_t kScanEsc = 0x01;
// What port 60h showed last, without taking a key that waits to be read:
// the set-up dialogue starts from it, so keys typed ahead reach it.
uint8_t PortKeyboardLast();

// ---- Video BIOS ----------------------------------------------------------

// Interrupt 10h function 0: mode 13h (320x200x256) or mode 3 (80x25 text).
// Called by SetGraphicsMode and SetTextMode.
void BiosSetMode(uint8_t mode);

// ---- Text console ---------------------------------------------------------

// Writes code page 437 bytes at the cursor of the text screen (CR, LF and
// scrolling as on a PC); the same text goes to standard output as UTF-8.
// Called by the banner, the loaders' messages, the farewell line and the
// sound kit's dialogue and error lines.
void ConsoleWrite(std::string_view cp437);
void ConsoleWriteLine(std::string_view cp437);

// Direct access to the 80x25 text cells (character, attribute), used by the
// sound set-up dialogue to draw its boxes; does not echo to standard output.
void TextPut(int column, int row, uint8_t character, uint8_t attribute);
void TextSetCursor(int column, int row);

// ---- Time -----------------------------------------------------------------

// Every busy-wait calls Idle() while its condition is not yet met.
void Idle();
// Returns at the start of the next vertical retrace (one displayed frame).
void WaitRetrace();
// Calibrated millisecond delay, independent of the retrace timer.
void Delay(uint32_t delay_ms);
// The point where an unpaced loop showed progress on the old machine.
void Pace();
// Hundredths of a second since midnight (the DOS time of day).
uint32_t TimeOfDayHundredths();

// The demo's tick count (FrameCount), registered once by the driver before
// the first scene; the virtual host reads it through this pointer for the
// frame log, so the platform needs no name from the layers above it.
void RegisterFrameCount(const std::atomic<int32_t>* frame_count);

// Retrace timer: calls routine once per displayed frame, 70 times a second,
// from StartTimer to StopTimer. Used by the sound kit's StartRetraceTimer.
using RetraceRoutine = void (*)();
void StartTimer(RetraceRoutine routine);
void StopTimer();

// ---- Memory blocks -----------------------------------------------------------

// A block of at most 65535 bytes, contents undefined; a larger request or a
// failed allocation is the fatal stop 203. Taken by scenes and loaders.
uint8_t* GetMem(uint32_t size);
void FreeMem(uint8_t* block, uint32_t size);

// ---- Pseudo-random generator ---------------------------------------------

// seed := seed * 134775813 + 1; Random(n) = (seed * n) >> 32 after the step.
extern uint32_t RandSeed;
void Randomize();  // seed from the time of day; called by the title scene
uint16_t Random(uint16_t n);

// ---- Fatal stop --------------------------------------------------------------

// Ends the program from anywhere: timer and music stop, the display returns
// to text mode, the window closes, output files are finished, exit(code).
[[noreturn]] void Halt(int code);

// One line on standard error ("morvademo: " and the text), telling a person what
// went wrong; the console text stays as the demo writes it.
void StandardErrorLine(std::string_view text);

// The runtime's error stop (2 file not found, 100 read past end, 203 out of
// memory): text mode, "Runtime error N" on the console, one line on standard
// error naming the file and the reason (file may be empty), then Halt(code).
[[noreturn]] void RunError(int code, std::string_view file, std::string_view reason);

// That line on standard error alone, for a stop caused by a file that is not
// a runtime error, such as a picture loader's missing file; the console
// text stays the loader's own.
void ReportStop(std::string_view file, std::string_view reason);

// ---- Files -----------------------------------------------------------------------

// Whole-file reads from the data directory (the program's current directory).
// Returns null when the file cannot be opened; never stops the program. Only
// a regular file opens: a FIFO, a directory or a device is a file that
// cannot be opened, so no read waits for a writer or runs without end.
struct DataFile;
DataFile* FileOpen(const char* name);
// Why the last FileOpen returned null, for the line on standard error: "file
// not found", "permission denied", "not a regular file (a FIFO)", ...
const char* FileOpenFailure();
// The file's length in bytes, taken when it was opened (past 4 GiB too).
uint64_t FileSize(DataFile* file);
// Reads up to count bytes at the current position; returns how many came.
uint32_t FileRead(DataFile* file, void* into, uint32_t count);
void FileSeek(DataFile* file, uint64_t position);
void FileClose(DataFile* file);
