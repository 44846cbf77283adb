// The scene's sine and cosine tables and the integer point rotation.
#pragma once

#include <cstdint>

#include "torus/object.h"

namespace torus {

// 256 * cos and 256 * sin of 0..360 degrees, rounded.
extern int32_t RotCos[361];
extern int32_t RotSin[361];

void BuildRotationTables();

// Turns entries 1..VertexCount of source into destination: about X, then
// about Y, then about Z, with angles in degrees 0..359 given in the order
// X, Z, Y. Each step divides by 256, truncating toward zero.
void RotatePoints(const PointTable& source, PointTable& destination, int32_t angle_x,
                  int32_t angle_z, int32_t angle_y);

}  // namespace torus
