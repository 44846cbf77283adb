// The torus scene's entry, called by the driver.
#pragma once

#include <cstdint>

void TorusScene(int32_t duration);
