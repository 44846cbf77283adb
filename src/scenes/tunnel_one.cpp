// Placeholder entry: returns at once until the scene is written.
#include "scenes/scenes.h"

void TunnelOneScene(const char*, int32_t) {}
