// The run of the light scene's palette and light table; see harness.h.
#include <string>
#include <vector>

#include "harness.h"
#include "scenes/light.h"
#include "scenes/scenes.h"

namespace fuzz {

// ---- Light scene --------------------------------------------------------------------

// A small picture, 16 rows of 16 bytes: the run is about the palette and
// the light table, and the scene leaves the rest of each texture at 0.
static std::vector<uint8_t> SmallPcx(uint8_t seed) {
  std::vector<uint8_t> file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file[8] = 15;   // XMax
  file[10] = 15;  // YMax
  file[65] = 1;
  file[66] = 16;  // BytesPerLine
  for (int i = 0; i < 256; ++i) {
    uint8_t v = uint8_t(i * seed);
    if (v >= 192) file.push_back(0xC1);
    file.push_back(v);
  }
  file.push_back(12);
  for (int i = 0; i < 768; ++i) file.push_back(uint8_t(i));
  return file;
}

// The scene keeps its blocks for the rest of the program; a run gives them
// back so that the next one starts afresh.
static void FreeLightBlocks() {
  struct Taken {
    uint8_t** block;
    uint32_t size;
  };
  const Taken blocks[] = {{&LightHeightA, kTextureBytes},   {&LightHeightB, kTextureBytes},
                          {&LightFrame, kScreenBytes},      {&LightTable, kLightTableBytes},
                          {&ColourTexture, kTextureBytes},  {&LightWave, 256},
                          {&LightLogo.Bank, kLogoWidth * kLogoHeight}};
  for (const Taken& taken : blocks) {
    if (*taken.block) FreeMem(*taken.block, taken.size);
    *taken.block = nullptr;
  }
}

// The input is "light.pal" and "light.out" back to back, the palette's
// length in the first two bytes (little-endian); the scene draws one frame.
Result RunLight(const uint8_t* data, size_t size) {
  Result result;
  size_t palette = 0;
  if (size >= 2) {
    palette = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;
  }
  if (palette > size) palette = size;
  Session session;
  static const bool pictures = [] {
    const char* names[] = {"hsofk.pcx", "tex1.pcx", "tex2.pcx", "tex3.pcx"};
    for (int i = 0; i < 4; ++i) {
      std::vector<uint8_t> file = SmallPcx(uint8_t(i * 3 + 1));
      WriteDataFile(names[i], file.data(), file.size());
    }
    return true;
  }();
  (void)pictures;
  WriteDataFile("light.pal", data, palette);
  WriteDataFile("light.out", data + palette, size - palette);
  Guarded(result, [] { LightScene(0); });
  if (session.FilesLeftOpen()) Fail(result, "the light scene left a file open");
  FreeLightBlocks();
  return result;
}

}  // namespace fuzz
