// Placeholder glyphs (blank) until the font generated at build time lands.
#include "platform/screen.h"

const uint8_t kCp437Font[256][16] = {};
