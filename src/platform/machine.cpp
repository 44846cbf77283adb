// The emulated PC: video memory, the VGA DAC, the BIOS modes, the text
// console, the keyboard port, memory blocks, the generator and the fatal stop.
//
// Register reference (as the demo drives them):
//   3C8h  DAC write index (out). Resets the component counter to red.
//   3C7h  DAC read index (out). Resets the read component counter to red.
//   3C9h  DAC data. Three accesses per entry, red, green, blue; after blue the
//         index moves to the next entry (wrapping 255 -> 0). Writes keep the
//         low 6 bits. Reads and writes have separate index/counter pairs.
//   60h   Keyboard controller data (in): the last scan code, bit 7 set on
//         release. Esc is 01h pressed, 81h released; 0 before any key.
//   INT 10h AH=0: set mode. 13h: 320x200x256, video memory cleared, default
//         palette loaded. 03h: 80x25 text, every cell 20h/07h, cursor 0,0.
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/audio.h"
#include "platform/pc.h"

PcState Pc;
uint8_t* const VideoMemory = Pc.video;
uint32_t RandSeed = 0;
HostOptions Options;
const Host* ActiveHost = nullptr;
void (*HaltHook)(int code) = nullptr;

// ---- Default palette ---------------------------------------------------------

void BuildDefaultPalette(uint8_t dac[768]) {
  auto set = [dac](int i, int r, int g, int b) {
    dac[i * 3] = uint8_t(r);
    dac[i * 3 + 1] = uint8_t(g);
    dac[i * 3 + 2] = uint8_t(b);
  };
  // 0..15: the CGA colours, 2/3 for a colour bit, 1/3 added for intensity;
  // colour 6 is brown (its green halved).
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    int r = ((i & 4) ? 42 : 0) + bright;
    int g = ((i & 2) ? 42 : 0) + bright;
    int b = ((i & 1) ? 42 : 0) + bright;
    if (i == 6) g = 21;
    set(i, r, g, b);
  }
  // 16..31: a grey ramp from black to white.
  static constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGreys[i], kGreys[i], kGreys[i]);
  // 32..247: nine rings of 24 hues (three brightnesses, three saturations
  // each). A ring walks blue -> magenta -> red -> yellow -> green -> cyan ->
  // blue, one component moving through five levels at a time.
  static constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int ring = 0; ring < 9; ++ring) {
    const uint8_t* lv = kLevels[ring];
    for (int h = 0; h < 24; ++h) {
      // Each component is a function of the hue: rising for 4 steps, high for
      // 8 (including the turn), falling for 4, low for 8; phases differ.
      auto level = [lv](int phase) {
        int p = ((phase % 24) + 24) % 24;
        if (p < 4) return lv[p];          // rising 0..3
        if (p < 12) return lv[4];         // high
        if (p < 16) return lv[16 - p];    // falling 4..1
        return lv[0];                     // low
      };
      set(32 + ring * 24 + h, level(h), level(h - 8), level(h + 8));
    }
  }
  for (int i = 248; i < 256; ++i) set(i, 0, 0, 0);
}

// ---- Ports ---------------------------------------------------------------------

static std::deque<uint8_t> KeyboardPending;

void KeyboardQueue(uint8_t scan_code) {
  if (KeyboardPending.size() < 16) KeyboardPending.push_back(scan_code);
}

void KeyboardSet(uint8_t scan_code) { Pc.scan_code.store(scan_code); }

void PortOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kPortDacWriteIndex:
      Pc.dac_write_index = value;
      Pc.dac_write_component = 0;
      break;
    case kPortDacReadIndex:
      Pc.dac_read_index = value;
      Pc.dac_read_component = 0;
      break;
    case kPortDacData:
      Pc.dac[Pc.dac_write_index * 3 + Pc.dac_write_component] = value & 63;
      if (++Pc.dac_write_component == 3) {
        Pc.dac_write_component = 0;
        ++Pc.dac_write_index;
      }
      break;
    default:
      break;
  }
}

uint8_t PortIn(uint16_t port) {
  switch (port) {
    case kPortDacData: {
      uint8_t v = Pc.dac[Pc.dac_read_index * 3 + Pc.dac_read_component];
      if (++Pc.dac_read_component == 3) {
        Pc.dac_read_component = 0;
        ++Pc.dac_read_index;
      }
      return v;
    }
    case kPortDacWriteIndex:
      return Pc.dac_write_index;
    case kPortKeyboard:
      if (!KeyboardPending.empty()) {
        Pc.scan_code.store(KeyboardPending.front());
        KeyboardPending.pop_front();
      }
      return Pc.scan_code.load();
    default:
      return 0xFF;
  }
}

// ---- BIOS modes and the text console -----------------------------------------------

void BiosSetMode(uint8_t mode) {
  if (mode == 0x13) {
    std::memset(Pc.video, 0, sizeof Pc.video);
    BuildDefaultPalette(Pc.dac);
    Pc.graphics_mode = true;
  } else {
    std::memset(Pc.text_char, 0x20, sizeof Pc.text_char);
    std::memset(Pc.text_attr, 0x07, sizeof Pc.text_attr);
    Pc.cursor_column = 0;
    Pc.cursor_row = 0;
    Pc.graphics_mode = false;
  }
  Pc.dac_write_index = Pc.dac_read_index = 0;
  Pc.dac_write_component = Pc.dac_read_component = 0;
  Pc.generation.fetch_add(1);
}

static void TextScroll() {
  std::memmove(Pc.text_char, Pc.text_char + kTextColumns, kTextCells - kTextColumns);
  std::memmove(Pc.text_attr, Pc.text_attr + kTextColumns, kTextCells - kTextColumns);
  std::memset(Pc.text_char + kTextCells - kTextColumns, 0x20, kTextColumns);
  std::memset(Pc.text_attr + kTextCells - kTextColumns, 0x07, kTextColumns);
}

static void TextLineFeed() {
  if (++Pc.cursor_row == kTextRows) {
    TextScroll();
    Pc.cursor_row = kTextRows - 1;
  }
}

void ConsoleWrite(std::string_view cp437) {
  std::string echo;
  for (unsigned char c : cp437) {
    switch (c) {
      case '\r':
        Pc.cursor_column = 0;
        break;
      case '\n':
        TextLineFeed();
        echo += '\n';
        break;
      case 0x07:  // bell: no sound, nothing shown
        break;
      case 0x08:
        if (Pc.cursor_column > 0) --Pc.cursor_column;
        break;
      default: {
        int cell = Pc.cursor_row * kTextColumns + Pc.cursor_column;
        Pc.text_char[cell] = c;
        Pc.text_attr[cell] = 0x07;
        echo += Cp437ToUtf8(&c, 1);
        if (++Pc.cursor_column == kTextColumns) {
          Pc.cursor_column = 0;
          TextLineFeed();
        }
      }
    }
  }
  Pc.generation.fetch_add(1);
  if (!echo.empty()) {
    std::fwrite(echo.data(), 1, echo.size(), stdout);
    std::fflush(stdout);
  }
}

void ConsoleWriteLine(std::string_view cp437) {
  ConsoleWrite(cp437);
  ConsoleWrite("\r\n");
}

void TextPut(int column, int row, uint8_t character, uint8_t attribute) {
  if (column < 0 || column >= kTextColumns || row < 0 || row >= kTextRows) return;
  Pc.text_char[row * kTextColumns + column] = character;
  Pc.text_attr[row * kTextColumns + column] = attribute;
  Pc.generation.fetch_add(1);
}

void TextSetCursor(int column, int row) {
  Pc.cursor_column = column < 0 ? 0 : column >= kTextColumns ? kTextColumns - 1 : column;
  Pc.cursor_row = row < 0 ? 0 : row >= kTextRows ? kTextRows - 1 : row;
}

// ---- Code page 437 -----------------------------------------------------------------

char32_t Cp437ToUnicode(uint8_t byte) {
  static constexpr char16_t kLow[32] = {
      0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  static constexpr char16_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  if (byte < 32) return kLow[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::string Cp437ToUtf8(const uint8_t* bytes, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    char32_t c = Cp437ToUnicode(bytes[i]);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// ---- Time --------------------------------------------------------------------------

void Idle() { ActiveHost->idle(); }
void WaitRetrace() { ActiveHost->wait_retrace(); }
void Delay(uint32_t delay_ms) { ActiveHost->delay_ms(delay_ms); }
void Pace() { ActiveHost->pace(); }
void StartTimer(RetraceRoutine routine) { ActiveHost->start_timer(routine); }
void StopTimer() { ActiveHost->stop_timer(); }

uint32_t TimeOfDayHundredths();  // defined with the hosts' clock (clock.cpp)

// ---- Memory blocks -------------------------------------------------------------------

uint8_t* GetMem(uint32_t size) {
  if (size > 65535) RunError(203, "", "a memory block of more than 65535 bytes was asked for");
  void* block = std::malloc(size ? size : 1);
  if (!block) RunError(203, "", "out of memory");
  return static_cast<uint8_t*>(block);
}

void FreeMem(uint8_t* block, uint32_t) { std::free(block); }

// ---- Generator -----------------------------------------------------------------------

void Randomize() { RandSeed = TimeOfDayHundredths(); }

uint16_t Random(uint16_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  return uint16_t((uint64_t(RandSeed) * n) >> 32);
}

// ---- Files -----------------------------------------------------------------------------

struct DataFile {
  std::FILE* f;
  uint32_t size;
};

DataFile* FileOpen(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return nullptr;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(f);
    return nullptr;
  }
  return new DataFile{f, uint32_t(size)};
}

uint32_t FileSize(DataFile* file) { return file->size; }

uint32_t FileRead(DataFile* file, void* into, uint32_t count) {
  return uint32_t(std::fread(into, 1, count, file->f));
}

void FileSeek(DataFile* file, uint32_t position) { std::fseek(file->f, long(position), SEEK_SET); }

void FileClose(DataFile* file) {
  std::fclose(file->f);
  delete file;
}

// ---- Scenes ----------------------------------------------------------------------------

bool SceneSelected(std::string_view name) {
  if (!Options.scenes_given) return true;
  std::string_view list = Options.scenes;
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// ---- Fatal stop --------------------------------------------------------------------------

[[noreturn]] void Halt(int code) {
  if (HaltHook) HaltHook(code);
  static bool halting = false;
  if (!halting && ActiveHost) {
    halting = true;
    ActiveHost->stop_timer();
    AudioStop();
    if (Pc.graphics_mode) BiosSetMode(0x03);
    code = ActiveHost->shutdown(code);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

void StandardErrorLine(std::string_view text) {
  std::fprintf(stderr, "demo: %.*s\n", int(text.size()), text.data());
  std::fflush(stderr);
}

void ReportStop(std::string_view file, std::string_view reason) {
  if (file.empty()) StandardErrorLine(reason);
  else StandardErrorLine(std::string(file) + ": " + std::string(reason));
}

[[noreturn]] void RunError(int code, std::string_view file, std::string_view reason) {
  ReportStop(file, reason);
  BiosSetMode(0x03);
  ConsoleWriteLine("Runtime error " + std::to_string(code));
  Halt(code);
}
