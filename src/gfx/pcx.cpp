// The five PCX loaders. The file as they read it:
//   0    128 bytes header: YMax (int16) at 10, BytesPerLine (int16) at 66
//   128  run-length data, row after row: a byte >= C0h repeats the next byte
//        (its low 6 bits) times, any other byte is one pixel
//   size-769  marker 0Ch; size-768: 256 x red, green, blue (0..255)
// The data is the bytes from 128 up to the marker; decoding stops at the
// first byte it would need past them. Nothing is written at or past the
// target's size. LoadPcx/LoadPcxClipped hold the data in one or two blocks
// of 64001 bytes; ReadPcx streams it through a 4096-byte buffer.
#include "gfx/pcx.h"

#include <string>

#include "gfx/gfx.h"

namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint32_t kPaletteBytes = 769;  // marker and 768 components
constexpr uint32_t kShortestFile = kHeaderBytes + kPaletteBytes;
constexpr uint32_t kBlockBytes = 64001;
constexpr uint32_t kChunkBytes = 4096;

// Opens the file or ends the program with the loader's own message.
DataFile* OpenOrStop(const char* name, const char* message) {
  DataFile* file = FileOpen(name);
  if (!file) {
    ReportStop(name, "file not found");
    SetTextMode();
    ConsoleWriteLine(message);
    Halt(0);
  }
  if (FileSize(file) < kShortestFile) {
    std::string reason = "the file is too short for a PCX picture (" +
                         std::to_string(FileSize(file)) + " bytes, at least 897 needed)";
    FileClose(file);
    RunError(100, name, reason);
  }
  return file;
}

void ReadExactly(DataFile* file, const char* name, void* into, uint32_t count) {
  if (FileRead(file, into, count) != count) RunError(100, name, "the file ended early");
}

struct Header {
  int16_t y_max;
  int16_t bytes_per_line;
};

Header ReadHeader(DataFile* file, const char* name) {
  uint8_t h[kHeaderBytes];
  ReadExactly(file, name, h, kHeaderBytes);
  return {int16_t(h[10] | (h[11] << 8)), int16_t(h[66] | (h[67] << 8))};
}

// The decoding rule shared by the three picture loaders. Source gives data
// bytes in order (false once they run out); Put stores a pixel at (row,
// column) where the loader allows it. Kept quirk: data that runs out before
// the last row is not an error; the rest of the target keeps what it held.
template <typename Source, typename Put>
void Decode(const Header& header, Source&& next, Put&& put) {
  for (int32_t row = 0; row <= header.y_max; ++row) {
    int32_t column = 0;
    while (column < header.bytes_per_line) {
      uint8_t b;
      if (!next(b)) return;
      if (b >= 192) {
        int count = b & 63;
        uint8_t v;
        if (!next(v)) return;
        for (int i = 0; i < count; ++i) put(row, column++, v);
      } else {
        put(row, column++, b);
      }
    }
  }
}

// The whole image data held in blocks A and B, as LoadPcx reads it.
struct HeldData {
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint32_t length = 0;  // data bytes held, marker not counted
};

HeldData ReadHeld(DataFile* file, const char* name) {
  HeldData held;
  uint32_t size = FileSize(file);
  uint32_t data = size - kShortestFile;
  held.a = GetMem(kBlockBytes);
  if (size < 64000) {
    ReadExactly(file, name, held.a, size - 896);
    held.length = data;
  } else {
    held.b = GetMem(kBlockBytes);
    uint32_t first = data + 1 < 64000 ? data + 1 : 64000;
    ReadExactly(file, name, held.a, first);
    uint32_t rest = size - 768 - (kHeaderBytes + first);
    if (rest > kBlockBytes) rest = kBlockBytes;
    ReadExactly(file, name, held.b, rest);
    uint32_t reach = first + rest;  // bytes read after the header
    held.length = reach < data ? reach : data;
  }
  return held;
}

void ReleaseHeld(HeldData& held) {
  FreeMem(held.a, kBlockBytes);
  if (held.b) FreeMem(held.b, kBlockBytes);
}

// Reads the header into `header` (the put rule may use its stride), then
// the data, and decodes it.
template <typename Put>
void DecodeHeld(const char* name, Header& header, Put&& put) {
  DataFile* file = OpenOrStop(name, "PCX NOT FOUND!");
  header = ReadHeader(file, name);
  HeldData held = ReadHeld(file, name);
  uint32_t i = 0;
  auto next = [&](uint8_t& b) {
    if (i >= held.length) return false;
    b = i < 64000 ? held.a[i] : held.b[i - 64000];
    ++i;
    return true;
  };
  Decode(header, next, put);
  FileClose(file);
  ReleaseHeld(held);
}

void SetPaletteFrom(const char* name) {
  DataFile* file = OpenOrStop(name, "FILE NOT FOUND!");
  FileSeek(file, FileSize(file) - kPaletteBytes);
  uint8_t marker;
  ReadExactly(file, name, &marker, 1);
  if (marker == 12) {
    for (int i = 0; i < 256; ++i) {
      uint8_t rgb[3];
      ReadExactly(file, name, rgb, 3);
      SetColor(int16_t(i), rgb[0] / 4, rgb[1] / 4, rgb[2] / 4);
    }
  }
  FileClose(file);
}

}  // namespace

void LoadPcx(const char* name, uint8_t* target, uint32_t target_size) {
  Header header{};
  auto put = [&](int32_t row, int32_t column, uint8_t v) {
    uint32_t offset = uint32_t(row * header.bytes_per_line + column);
    if (offset < 65535 && offset < target_size) target[offset] = v;
  };
  DecodeHeld(name, header, put);
}

void LoadPcxClipped(const char* name, uint8_t* target, uint32_t target_size) {
  auto put = [&](int32_t row, int32_t column, uint8_t v) {
    if (row < 200 && column < 320) {
      uint32_t offset = uint32_t(row * 320 + column);
      if (offset < target_size) target[offset] = v;
    }
  };
  Header header{};
  DecodeHeld(name, header, put);
}

void LoadPcxPalette(const char* name) { SetPaletteFrom(name); }

void ReadPcx(const char* name, uint8_t* target, uint32_t target_size) {
  DataFile* file = OpenOrStop(name, "[PCX] FILE NOT FOUND!");
  Header header = ReadHeader(file, name);
  uint32_t data = FileSize(file) - kShortestFile;
  uint8_t* buffer = GetMem(kChunkBytes);
  uint32_t in_buffer = FileRead(file, buffer, kChunkBytes);
  uint32_t used = 0, taken = 0;
  auto next = [&](uint8_t& b) {
    if (taken >= data) return false;
    if (used == kChunkBytes) {
      in_buffer = FileRead(file, buffer, kChunkBytes);
      used = 0;
    }
    if (used >= in_buffer) return false;
    b = buffer[used++];
    ++taken;
    return true;
  };
  int32_t stride = header.bytes_per_line;
  auto put = [&](int32_t row, int32_t column, uint8_t v) {
    uint32_t offset = uint32_t(row * stride + column);
    if (offset < 65536 && offset < target_size) target[offset] = v;
  };
  Decode(header, next, put);
  FileClose(file);
  FreeMem(buffer, kChunkBytes);
}

void ReadPcxPalette(const char* name) { SetPaletteFrom(name); }
