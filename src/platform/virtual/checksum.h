// The frame log's checksums: CRC-32 (the zlib/PNG polynomial) of the screen
// and the DAC, as the frame-log line needs them.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 of `size` bytes: libdeflate's where the build has it, zlib's
// otherwise; the same values either way.
uint32_t Crc32(const uint8_t* bytes, size_t size);

// The CRC-32 of the 64000 bytes of video memory, the 768 DAC bytes and the
// text screen's characters. Each remembers the bytes it last summed and
// answers from them when they have not changed, as most displayed frames
// show the frame before. Called by FrameLogLine on the main thread.
uint32_t VideoChecksum(const uint8_t* video);
uint32_t DacChecksum(const uint8_t* dac);
uint32_t TextChecksum(const uint8_t* text_char);
