// The window's icon, compiled in: the pixels tools/icongen draws from the
// title picture, as the desktop's icons and the Windows programs' are.
#include <SDL.h>

#include "platform/live/live_private.h"

namespace live {

namespace {
#include "window_icon.inc"
}  // namespace

void SetProgramIcon(SDL_Window* window) {
  // The bytes are R, G, B, A in memory whatever the machine's byte order.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(kWindowIconRgba),
                                                         kWindowIconSize, kWindowIconSize, 32,
                                                         kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;  // the window goes without: nothing else depends on it
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace live
