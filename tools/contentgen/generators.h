// Every data file's maker. Each returns the file's bytes.
#pragma once

#include "common.h"
#include "formats.h"

namespace gen {

Bytes MakeMusic();  // tamrisko.s3m

// Pictures, each a 320x200 (or 256x256 texture, or 320-wide sprite sheet)
// picture with its palette.
Picture MakeBottles();       // pullot1.pcx
Picture MakeLakeDusk();      // pullot2.pcx
Picture MakeLakeChrome();    // pullot3.pcx
Picture MakeTitle();         // tamr.pcx
Picture MakeMoonPond();      // dqmorva1.pcx
Picture MakeMoonOverlay();   // dqmorva2.pcx
Picture MakeMask();          // maski.pcx
Picture MakeVegs();          // vegs.pcx
Picture MakeCaptions();      // texti2.pcx
Picture MakeBleh();          // bleh.pcx
Picture MakeTunnelLogo();    // texti.pcx
Picture MakeEnvMap();        // donutenv.pcx
Picture MakeSpace();         // donutpoh.pcx
Bytes MakeTorusObject();     // toruss.psv
Picture MakeLightLogo();     // hsofk.pcx
Picture MakeHeight(int which);  // tex1.pcx (1), tex2.pcx (2)
Picture MakeLightColours();  // tex3.pcx
Bytes MakeLightPalette();    // light.pal
Bytes MakeLightTable();      // light.out
Bytes MakeTunnelMap(int which);  // tunnel01.raw (1), tunnel02.raw (2)
Picture MakeGreetings();     // greet.pcx

// The palettes shared between pictures of one scene.
Palette LakePalette();  // pullot2 and pullot3
Palette TorusPalette();  // donutenv and donutpoh
Palette LightPalette();  // light.pal, hsofk
Palette VegsPalette();   // vegs, texti2
Palette BlehPalette();   // bleh, texti
Palette MoonPalette();   // dqmorva1, dqmorva2

}  // namespace gen
