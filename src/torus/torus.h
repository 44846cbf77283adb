// The torus scene's entry, called by the driver.
#pragma once

#include <cstdint>

namespace torus {
void TorusScene(int32_t duration);
}
