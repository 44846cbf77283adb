// Tunnel one's steps, shared with its tests and benchmarks. TunnelOneScene
// itself is declared with the other entries in scenes/scenes.h.
#pragma once

#include <cstdint>

namespace tunnel_one {

// The scene's shift tables, filled once when it starts.
void BuildShiftTablesOne(uint16_t* column_table, uint16_t* row_table);

}  // namespace tunnel_one
