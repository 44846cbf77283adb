// The graphics unit's elementary operations: modes, palette through the DAC
// ports, buffer copies, degrees to radians and the frame clock's waits.
#include "gfx/gfx.h"

#include <cstdint>
#include <cstring>

std::atomic<int32_t> FrameCount{0};
int32_t TickMark = 0;

void SetGraphicsMode() { BiosSetMode(0x13); }
void SetTextMode() { BiosSetMode(0x03); }

void SetColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
  PortOut(kPortDacWriteIndex, uint8_t(index));
  PortOut(kPortDacData, uint8_t(red));
  PortOut(kPortDacData, uint8_t(green));
  PortOut(kPortDacData, uint8_t(blue));
}

void GetColor(int16_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  PortOut(kPortDacReadIndex, uint8_t(index));
  red = PortIn(kPortDacData);
  green = PortIn(kPortDacData);
  blue = PortIn(kPortDacData);
}

void CopyBuffer(const uint8_t* source, uint8_t* destination) {
  std::memmove(destination, source, kScreenBytes);
}

void ClearBuffer(uint8_t* buffer) { std::memset(buffer, 0, kScreenBytes); }

// Whether two runs of bytes share none.
static bool Apart(const uint8_t* a, const uint8_t* b, int size) {
  const uintptr_t from = uintptr_t(a), to = uintptr_t(b);
  return from + size <= to || to + size <= from;
}

// Offsets are 16-bit, as within one segment; each row copies width div 4
// four-byte units (each read whole before it is written) and then the odd
// bytes, left to right, rows top to bottom. A row that wraps at neither end
// and does not overlap what it copies is the same as one plain copy.
void CopyBlock(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const uint8_t* source, int16_t dx,
               int16_t dy, uint8_t* destination) {
  if (x1 > x2 || y1 > y2) return;
  int width = x2 - x1 + 1;
  uint16_t from = uint16_t(y1 * 320 + x1);
  uint16_t to = uint16_t(dy * 320 + dx);
  for (int y = y1; y <= y2; ++y) {
    if (from + width <= 0x10000 && to + width <= 0x10000 && Apart(source + from, destination + to, width)) {
      std::memcpy(destination + to, source + from, size_t(width));
      from = uint16_t(from + 320);
      to = uint16_t(to + 320);
      continue;
    }
    for (int unit = 0; unit < width / 4; ++unit) {
      uint8_t four[4];
      for (int k = 0; k < 4; ++k) four[k] = source[uint16_t(from + k)];
      for (int k = 0; k < 4; ++k) destination[uint16_t(to + k)] = four[k];
      from = uint16_t(from + 4);
      to = uint16_t(to + 4);
    }
    for (int k = 0; k < width % 4; ++k) {
      destination[to] = source[from];
      from = uint16_t(from + 1);
      to = uint16_t(to + 1);
    }
    from = uint16_t(from + 320 - width);
    to = uint16_t(to + 320 - width);
  }
}

Real DegToRad(int16_t degrees) {
  // Pi to the 64-bit significand of the extended type: 3.14159265358979323851.
  const long double pi = 0xc.90fdaa22168c235p-2L;
  return Real(static_cast<long double>(degrees) * pi / 180.0L);
}

void WaitForTick(int32_t tick) {
  while (FrameCount.load() < tick) Idle();
}

void WaitNextTick() {
  TickMark = FrameCount.load();
  while (FrameCount.load() == TickMark) Idle();
}
