// The screen handed to the page, as the VGA holds it: palette indices and
// the DAC's colours, which the page's look (page/screen.js, on WebGL)
// turns into the picture. Graphics mode is the 320x200 frame and the 256
// DAC entries; text mode is the 640x400 screen in the project's own 8x16
// font, its few colours given indices of their own.
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "platform/screen.h"
#include "platform/web/web_private.h"

EM_JS(void, web_present, (const uint8_t* indices, int width, int height, const uint8_t* palette), {
  Module.web.present(HEAPU8.subarray(indices, indices + width * height), width, height,
                     HEAPU8.subarray(palette, palette + 768));
});
EM_JS(void, web_status, (int row, int frame_count, double demo_frames, double audio_minus_picture_ms),
      { Module.web.status(row, frame_count, demo_frames, audio_minus_picture_ms); });

namespace webhost {
namespace {

ShownScreen Shown;  // what the canvas shows now
ScreenImage Picture;
std::vector<uint8_t> Indices;
uint8_t Palette[768];

// The DAC's 6-bit components widened to 8 bits, as the shader's palette
// texture takes them.
void WidenDac() {
  for (int i = 0; i < 768; ++i) Palette[i] = uint8_t((Pc.dac[i] << 2) | (Pc.dac[i] >> 4));
}

// The composed text screen as indices into a palette of its own colours.
void IndexText() {
  size_t pixels = size_t(Picture.width) * size_t(Picture.height);
  Indices.resize(pixels);
  int colours = 0;
  uint32_t known[256];
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* rgb = &Picture.rgb[i * 3];
    uint32_t colour = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    int index = 0;
    while (index < colours && known[index] != colour) ++index;
    if (index == colours && colours < 256) {
      known[colours++] = colour;
      Palette[index * 3] = rgb[0];
      Palette[index * 3 + 1] = rgb[1];
      Palette[index * 3 + 2] = rgb[2];
    }
    Indices[i] = uint8_t(index < 256 ? index : 0);
  }
}

void Draw() {
  NoteScreenShown(Shown);
  if (Shown.graphics) {
    WidenDac();
    web_present(Pc.video, 320, 200, Palette);
    return;
  }
  ComposeScreen(Picture);
  IndexText();
  web_present(Indices.data(), Picture.width, Picture.height, Palette);
}

}  // namespace

void Present() {
  // The set-up dialogue's coming and going, for the page's record.
  static bool dialogue = false;
  if (SetupDialogueOnScreen.load() != dialogue) {
    dialogue = !dialogue;
    HostLog(dialogue ? "setup shown" : "setup done");
  }
  web_status(AudioHeardRow(), RegisteredFrameCount(), double(DemoFrames), AudioMinusPictureMs());
  if (ScreenChanged(Shown)) Draw();
}

void PresentFinal() {
  Shown.must_present = true;
  Present();
}

}  // namespace webhost
