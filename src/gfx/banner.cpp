// The graphics unit's start-up: a freshly cleared text screen and the banner
// typed out with short pauses, 900 ms in all.
#include "gfx/gfx.h"

void GraphicsUnitStartup() {
  SetTextMode();
  ConsoleWrite("Initializing ULMUNIT by RQX^KOLB");
  Delay(200);
  ConsoleWrite(".");
  Delay(100);
  ConsoleWrite(".");
  Delay(200);
  ConsoleWrite(".");
  Delay(100);
  ConsoleWriteLine("OK");
  Delay(300);
}
