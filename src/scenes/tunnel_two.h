// Tunnel two's steps, shared with its tests and benchmarks. TunnelTwoScene
// itself is declared with the other entries in scenes/scenes.h.
#pragma once

#include <cstdint>

namespace tunnel_two {

// The scene's shift tables, filled once when it starts.
void BuildShiftTablesTwo(uint16_t* column_table, uint16_t* row_table);

// The beat flash: colour 0 white on the first two of every sixteen pattern
// rows, black on the others.
void BeatFlash(uint16_t row);

}  // namespace tunnel_two
