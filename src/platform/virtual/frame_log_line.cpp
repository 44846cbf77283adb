// The frame log's line: displayed frame, mode, frame count, heard row and
// the checksums of the screen and the DAC (or of the text screen).
#include "platform/virtual/frame_log_line.h"

#include <string>

#include "platform/pc.h"
#include "platform/virtual/checksum.h"

// The line's fields written by hand: a frame log has a line for every
// displayed frame, and the C library's formatting cost the page more than
// the line's write.
static char* PutDecimal(char* at, int64_t value) {
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  char digits[20];
  int count = 0;
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *at++ = '-';
  while (count > 0) *at++ = digits[--count];
  return at;
}

static char* PutHex8(char* at, uint32_t value) {
  for (int shift = 28; shift >= 0; shift -= 4) at[(28 - shift) / 4] = "0123456789abcdef"[(value >> shift) & 15];
  return at + 8;
}

char* FrameLogLine(char* line, int64_t r, bool with_row) {
  const int heard = with_row ? AudioHeardRow() : -1;
  char* at = PutDecimal(line, r);
  *at++ = ' ';
  *at++ = Pc.graphics_mode ? 'G' : 'T';
  *at++ = ' ';
  at = PutDecimal(at, RegisteredFrameCount());
  *at++ = ' ';
  if (heard >= 0) at = PutDecimal(at, heard);
  else *at++ = '-';
  *at++ = ' ';
  if (Pc.graphics_mode) {
    at = PutHex8(at, VideoChecksum(Pc.video));
    *at++ = ' ';
    at = PutHex8(at, DacChecksum(Pc.dac));
  } else {
    at = PutHex8(at, TextChecksum(Pc.text_char));
    *at++ = ' ';
    *at++ = '-';
  }
  return at;
}

std::string FrameLogText(int64_t r, bool with_row) {
  char line[96];
  return std::string(line, FrameLogLine(line, r, with_row));
}
