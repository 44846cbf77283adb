// The 8x16 glyphs of the text screen, made at build time by tools/fontgen
// from a system font. Without the generated table (no FreeType or no font at
// configure time) the text screen in the window stays blank; the console's
// copy on standard output is unaffected.
#include "platform/screen.h"

#if __has_include("cp437_font.inc")
const uint8_t kCp437Font[256][16] = {
#include "cp437_font.inc"
};
#else
const uint8_t kCp437Font[256][16] = {};
#endif
