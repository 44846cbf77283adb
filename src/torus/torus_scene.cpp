// Placeholder entry: returns at once until the scene is written.
#include "torus/torus.h"

void TorusScene(int32_t) {}
