// Placeholder entry: returns at once until the scene is written.
#include "scenes/scenes.h"

void LightScene(int32_t) {}
