// Placeholder entry: returns at once until the scene is written.
#include "scenes/scenes.h"

void MaskScene(int32_t) {}
