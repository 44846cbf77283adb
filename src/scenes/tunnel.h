// The machinery both texture tunnels share: the tunnel map reader, the
// texture warp, the tunnel painter and the palette dimmer. Each scene keeps
// its own tables, buffers and counters (scenes/tunnel_one.h,
// scenes/tunnel_two.h); nothing here holds state between calls.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"

namespace tunnel {

inline constexpr uint16_t kLastTexel = 65534;  // where offset 65535 goes instead

// A tunnel map file is three planes of 65535 bytes, laid out like a frame
// buffer: the texture column, the texture row before scrolling, and a
// spare plane nobody looks at.
inline constexpr uint32_t kMapPlaneBytes = 65535;
inline constexpr uint32_t kMapFileBytes = 3 * kMapPlaneBytes;

// Each shift table has 256 entries; the warp uses their high bytes.
inline constexpr int kShiftEntries = 256;

// Reads the column, row and spare planes of the named map, one 65535-byte
// read each. A map that cannot be opened is runtime error 2, one that ends
// early runtime error 100.
void ReadTunnelMap(const char* name, uint8_t* column_plane, uint8_t* row_plane,
                   uint8_t* spare_plane);

// Bends source into destination: the column read depends on the
// destination row through column_table, the row read on the destination
// column through row_table, both mirrored and wrapping modulo 256. Offset
// 65535, read or written, becomes 65534.
void WarpTexture(uint8_t* destination, const uint8_t* source, const uint16_t* column_table,
                 const uint16_t* row_table, int16_t phase_u, int16_t phase_v);

// Paints rows 1..199, columns 0..318 of frame through the two map planes,
// the texture row moved on by the low byte of scroll. Row 0 and column 319
// keep what they held.
void RenderTunnel(uint8_t* frame, const uint8_t* texture, const uint8_t* column_plane,
                  const uint8_t* row_plane, int32_t scroll);

// Scales the palette now on the display to level/64 of itself.
void DimPalette(uint16_t level);

}  // namespace tunnel
