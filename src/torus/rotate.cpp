// Rotation of a point table by three integer-degree angles, in 32-bit
// integers against tables of 256 * cos and 256 * sin.
#include "torus/rotate.h"

#include <cmath>

#include "gfx/gfx.h"
#include "gfx/real.h"

namespace torus {

int32_t RotCos[361];
int32_t RotSin[361];

// The angle goes through DegToRad's Real; cosine, sine and the scaling are
// worked in extended precision.
void BuildRotationTables() {
  for (int i = 0; i <= 360; ++i) {
    const long double radians = DegToRad(int16_t(i));
    RotCos[i] = int32_t(RoundEven(std::cos(radians) * 256));
    RotSin[i] = int32_t(RoundEven(std::sin(radians) * 256));
  }
}

// A step whose angle is 0 is skipped: with cos 256 and sin 0 it would give
// the same numbers. The one about X always runs. The points are 16-bit model
// coordinates or normals, so no product leaves the 32-bit range.
void RotatePoints(const PointTable& source, PointTable& destination, int32_t angle_x,
                  int32_t angle_z, int32_t angle_y) {
  const int32_t cos_x = RotCos[angle_x], sin_x = RotSin[angle_x];
  const int32_t cos_y = RotCos[angle_y], sin_y = RotSin[angle_y];
  const int32_t cos_z = RotCos[angle_z], sin_z = RotSin[angle_z];
  const int count = Object.VertexCount;
  for (int i = 1; i <= count; ++i) {
    int32_t x = source.X[i];
    int32_t y = source.Y[i];
    int32_t z = source.Z[i];

    int32_t turned_y = (y * cos_x - z * sin_x) / 256;
    int32_t turned_z = (z * cos_x + y * sin_x) / 256;
    y = turned_y;
    z = turned_z;

    if (angle_y != 0) {
      const int32_t turned_x = (x * cos_y + z * sin_y) / 256;
      turned_z = (z * cos_y - x * sin_y) / 256;
      x = turned_x;
      z = turned_z;
    }

    if (angle_z != 0) {
      const int32_t turned_x = (x * cos_z - y * sin_z) / 256;
      turned_y = (y * cos_z + x * sin_z) / 256;
      x = turned_x;
      y = turned_y;
    }

    destination.X[i] = x;
    destination.Y[i] = y;
    destination.Z[i] = z;
  }
}

}  // namespace torus
