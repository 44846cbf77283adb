// The video BIOS: the mode set (interrupt 10h function 0) and the palette it
// loads. Called by the graphics unit's SetGraphicsMode and SetTextMode, by the
// fatal stop and the runtime error, and by the screen composer for the text
// colours.
//
//   INT 10h AH=0: set mode. 13h: 320x200x256, video memory cleared, default
//         palette loaded. 03h: 80x25 text, every cell 20h/07h, cursor 0,0.
#include <cstring>

#include "platform/machine.h"
#include "platform/pc.h"

// ---- Default palette ---------------------------------------------------------

void BuildDefaultPalette(uint8_t dac[768]) {
  auto set = [dac](int i, int r, int g, int b) {
    dac[i * 3] = uint8_t(r);
    dac[i * 3 + 1] = uint8_t(g);
    dac[i * 3 + 2] = uint8_t(b);
  };
  // 0..15: the CGA colours, 2/3 for a colour bit, 1/3 added for intensity;
  // colour 6 is brown (its green halved).
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    int r = ((i & 4) ? 42 : 0) + bright;
    int g = ((i & 2) ? 42 : 0) + bright;
    int b = ((i & 1) ? 42 : 0) + bright;
    if (i == 6) g = 21;
    set(i, r, g, b);
  }
  // 16..31: a grey ramp from black to white.
  static constexpr uint8_t kGreys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) set(16 + i, kGreys[i], kGreys[i], kGreys[i]);
  // 32..247: nine rings of 24 hues (three brightnesses, three saturations
  // each). A ring walks blue -> magenta -> red -> yellow -> green -> cyan ->
  // blue, one component moving through five levels at a time.
  static constexpr uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (int ring = 0; ring < 9; ++ring) {
    const uint8_t* lv = kLevels[ring];
    for (int h = 0; h < 24; ++h) {
      // Each component is a function of the hue: rising for 4 steps, high for
      // 8 (including the turn), falling for 4, low for 8; phases differ.
      auto level = [lv](int phase) {
        int p = ((phase % 24) + 24) % 24;
        if (p < 4) return lv[p];          // rising 0..3
        if (p < 12) return lv[4];         // high
        if (p < 16) return lv[16 - p];    // falling 4..1
        return lv[0];                     // low
      };
      set(32 + ring * 24 + h, level(h), level(h - 8), level(h + 8));
    }
  }
  for (int i = 248; i < 256; ++i) set(i, 0, 0, 0);
}

// ---- Mode set -----------------------------------------------

void BiosSetMode(uint8_t mode) {
  if (mode == 0x13) {
    std::memset(Pc.video, 0, sizeof Pc.video);
    BuildDefaultPalette(Pc.dac);
    Pc.graphics_mode = true;
  } else {
    std::memset(Pc.text_char, 0x20, sizeof Pc.text_char);
    std::memset(Pc.text_attr, 0x07, sizeof Pc.text_attr);
    Pc.cursor_column = 0;
    Pc.cursor_row = 0;
    Pc.graphics_mode = false;
  }
  Pc.dac_write_index = Pc.dac_read_index = 0;
  Pc.dac_write_component = Pc.dac_read_component = 0;
  Pc.generation.fetch_add(1);
}

