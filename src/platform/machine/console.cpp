// The 80x25 text console and code page 437. Written by the banner, the
// loaders' messages, the sound kit's dialogue and error lines and the
// farewell; every line also goes to standard output as UTF-8.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/pc.h"

// ---- Console ------------------------------------------------------------------------

static void TextScroll() {
  // Rows 1 to 24 move up over rows 0 to 23. The two ranges overlap, so this has to be memmove;
  // memcpy would be undefined here.
  std::memmove(Pc.text_char, Pc.text_char + kTextColumns, kTextCells - kTextColumns);
  std::memmove(Pc.text_attr, Pc.text_attr + kTextColumns, kTextCells - kTextColumns);
  // Without this the bottom row would still show the text that has just been copied one row up.
  std::memset(Pc.text_char + kTextCells - kTextColumns, 0x20, kTextColumns);
  std::memset(Pc.text_attr + kTextCells - kTextColumns, 0x07, kTextColumns);
}

// Leaves the column alone, so a bare line feed goes straight down. At the bottom the row goes from
// 24 to 25, the text scrolls and the row is set back to 24.
static void TextLineFeed() {
  if (++Pc.cursor_row == kTextRows) {
    TextScroll();
    Pc.cursor_row = kTextRows - 1;
  }
}

// Set when standard output is one of the virtual clock's outputs.
static bool EchoToStandardError = false;

// Cells change byte by byte, while the text for the stream gathers in echo and goes out in one
// write at the end. CR, bell and backspace add nothing to echo. The cell index is not checked, so
// the cursor must be inside the grid on entry.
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
        // Moves the cursor without erasing: the character stays until another is written over it.
        if (Pc.cursor_column > 0) --Pc.cursor_column;
        break;
      default: {
        int cell = Pc.cursor_row * kTextColumns + Pc.cursor_column;
        Pc.text_char[cell] = c;
        Pc.text_attr[cell] = 0x07;
        echo += Cp437ToUtf8(&c, 1);
        // The wrap adds no line feed to echo, so a line longer than 80 characters stays whole on
        // the stream.
        if (++Pc.cursor_column == kTextColumns) {
          Pc.cursor_column = 0;
          TextLineFeed();
        }
      }
    }
  }
  Pc.generation.fetch_add(1);
  if (!echo.empty()) {
    std::FILE* to = EchoToStandardError ? stderr : stdout;
    std::fwrite(echo.data(), 1, echo.size(), to);
    std::fflush(to);
  }
}

void ConsoleEchoToStandardError() { EchoToStandardError = true; }

// The CR is needed because a line feed keeps the column; only the LF reaches the stream.
void ConsoleWriteLine(std::string_view cp437) {
  ConsoleWrite(cp437);
  ConsoleWrite("\r\n");
}

// A cell outside the grid is skipped, not clamped, so a box may hang over an edge. The cursor does
// not move.
void TextPut(int column, int row, uint8_t character, uint8_t attribute) {
  if (column < 0 || column >= kTextColumns || row < 0 || row >= kTextRows) return;
  Pc.text_char[row * kTextColumns + column] = character;
  Pc.text_attr[row * kTextColumns + column] = attribute;
  Pc.generation.fetch_add(1);
}

// Clamps, so column 80 becomes 79 and -1 becomes 0; ConsoleWrite relies on this for its cell
// index.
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

// Three bytes are enough, as the tables hold nothing above FFFFh. Byte 82h is U+00E9 and gives C3
// A9; byte DBh is U+2588 and gives E2 96 88.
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

