// The runs of the PCX loaders, the tunnel map, the light scene's palette and
// light table, the object file and the module; see harness.h.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "gfx/pcx.h"
#include "scenes/light.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "sound/sound.h"
#include "support/pcx_fixture.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"
#include "torus/rotate.h"

namespace fuzz {

// The targets the picture loaders get: the small ones a caller could pass,
// the blocks of 64000, 65000 and 65535 bytes the demo passes, and one a byte
// longer than 64 KB. A run decodes into one of them, picked by the input's
// length, so each decode stays cheap and every size is reached.
static constexpr uint32_t kPictureTargets[] = {1, 255, 8800, 64000, 65000, 65535, 65536};

static uint32_t PictureTarget(size_t input_size) {
  return kPictureTargets[input_size % (sizeof kPictureTargets / sizeof kPictureTargets[0])];
}

static constexpr const char* kPcxName = "picture.pcx";

// ---- PCX pictures ----------------------------------------------------------------

using PictureLoader = void (*)(const char*, uint8_t*, uint32_t);

// One decode into a fresh target of `size` bytes.
static Block DecodeInto(Result& result, PictureLoader loader, uint32_t size, const char* what) {
  Block target(size);
  Session session;
  Guarded(result, [&] { loader(kPcxName, target.data(), target.size()); });
  if (!target.GuardIntact())
    Fail(result, std::string(what) + " wrote past a target of " + std::to_string(size) + " bytes");
  if (session.FilesLeftOpen()) Fail(result, std::string(what) + " left the file open");
  return target;
}

static void WritePicture(const uint8_t* data, size_t size) {
  Session session;
  WriteDataFile(kPcxName, data, size);
}

// Nothing at offset 65535 or past it, whatever the target's size.
Result RunLoadPcx(const uint8_t* data, size_t size) {
  Result result;
  WritePicture(data, size);
  const uint32_t target = PictureTarget(size);
  Block decoded = DecodeInto(result, LoadPcx, target, "LoadPcx");
  if (target > 65535 && decoded[65535] != Block::kFill) Fail(result, "LoadPcx wrote offset 65535");
  return result;
}

// Only rows 0..199 and columns 0..319 are kept: nothing from 64000 on.
Result RunLoadPcxClipped(const uint8_t* data, size_t size) {
  Result result;
  WritePicture(data, size);
  const uint32_t target = PictureTarget(size);
  Block decoded = DecodeInto(result, LoadPcxClipped, target, "LoadPcxClipped");
  if (!decoded.Untouched(64000, target))
    Fail(result, "LoadPcxClipped wrote past the 320x200 corner");
  return result;
}

// The streaming reader against the whole-file reader: the same pixels in a
// target both fill alike (the whole-file reader holds at most two blocks of
// data, and leaves offset 65535 alone).
Result RunReadPcx(const uint8_t* data, size_t size) {
  Result result;
  WritePicture(data, size);
  const uint32_t target = PictureTarget(size);
  constexpr size_t kHeldData = 2 * 64001 - 1;
  const bool comparable = (size < 897 || size - 897 <= kHeldData) && target <= 65535;
  Result held;
  Block a = DecodeInto(result, ReadPcx, target, "ReadPcx");
  Block b = DecodeInto(held, LoadPcx, target, "LoadPcx");
  Fail(result, held.failure);
  if (result.halted != held.halted || result.code != held.code) {
    Fail(result, "ReadPcx and LoadPcx end differently (" + std::to_string(result.code) + ", " +
                     std::to_string(held.code) + ")");
  } else if (comparable && std::memcmp(a.data(), b.data(), target) != 0) {
    Fail(result,
         "ReadPcx and LoadPcx decode differently into " + std::to_string(target) + " bytes");
  }
  return result;
}

// Both palette loaders, from the same starting palette, leave the same DAC.
Result RunPcxPalette(const uint8_t* data, size_t size) {
  Result result;
  uint8_t dac[2][768];
  void (*loaders[2])(const char*) = {LoadPcxPalette, ReadPcxPalette};
  for (int i = 0; i < 2; ++i) {
    Session session;
    if (i == 0) WriteDataFile(kPcxName, data, size);
    BuildDefaultPalette(Pc.dac);
    Result one;
    Guarded(one, [&] { loaders[i](kPcxName); });
    if (session.FilesLeftOpen()) Fail(result, "a palette loader left the file open");
    if (i == 0) {
      result.halted = one.halted;
      result.code = one.code;
    } else if (one.halted != result.halted || one.code != result.code) {
      Fail(result, "LoadPcxPalette and ReadPcxPalette end differently");
    }
    std::memcpy(dac[i], Pc.dac, 768);
  }
  if (std::memcmp(dac[0], dac[1], 768) != 0)
    Fail(result, "LoadPcxPalette and ReadPcxPalette set different palettes");
  return result;
}

// ---- Tunnel map --------------------------------------------------------------------

// The map is read into its three planes and one frame is painted through
// it at a few scroll positions; row 0 and column 319 keep what they held.
Result RunTunnelMap(const uint8_t* data, size_t size) {
  using namespace tunnel;
  Result result;
  Block column(kMapPlaneBytes), row(kMapPlaneBytes), spare(kMapPlaneBytes);
  Block texture(kTextureBytes), frame(kScreenBytes, 0x3C);
  for (uint32_t i = 0; i < kTextureBytes; ++i) texture[i] = uint8_t(i * 7 + (i >> 8));
  Session session;
  WriteDataFile("tunnel01.raw", data, size);
  Guarded(result, [&] { ReadTunnelMap("tunnel01.raw", column.data(), row.data(), spare.data()); });
  if (session.FilesLeftOpen()) Fail(result, "ReadTunnelMap left the file open");
  if (!column.GuardIntact() || !row.GuardIntact() || !spare.GuardIntact())
    Fail(result, "ReadTunnelMap wrote past a plane");
  if (result.halted) return result;
  for (int32_t scroll : {0, 70001}) {
    RenderTunnel(frame.data(), texture.data(), column.data(), row.data(), scroll);
  }
  if (!frame.GuardIntact()) Fail(result, "RenderTunnel wrote past the frame");
  if (!frame.Untouched(0, 320, 0x3C)) Fail(result, "RenderTunnel wrote row 0");
  for (int y = 0; y < 200; ++y)
    if (frame[y * 320 + 319] != 0x3C) Fail(result, "RenderTunnel wrote column 319");
  return result;
}

// ---- Light scene --------------------------------------------------------------------

// A small picture, 16 rows of 16 bytes: the run is about the palette and
// the light table, and the scene leaves the rest of each texture at 0.
static std::vector<uint8_t> SmallPcx(uint8_t seed) {
  std::vector<uint8_t> pixels(256);
  for (int i = 0; i < 256; ++i) pixels[i] = uint8_t(i * seed);
  const pcx_fixture::Palette palette =
      pcx_fixture::MakePalette([](int i, int c) { return i * 3 + c; });
  return pcx_fixture::Picture(16, 16, pixels, palette);
}

// The scene keeps its blocks for the rest of the program; a run gives them
// back so that the next one starts afresh.
static void FreeLightBlocks() {
  struct Taken {
    uint8_t** block;
    uint32_t size;
  };
  using namespace light;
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
  Guarded(result, [] { light::LightScene(0); });
  if (session.FilesLeftOpen()) Fail(result, "the light scene left a file open");
  FreeLightBlocks();
  return result;
}

// ---- Object file -----------------------------------------------------------------------

// Read, normals, rotation and one frame of the scene, drawn into a
// 65000-byte buffer over a 65535-byte environment map: row 0 and column 319
// keep the backdrop, nothing from 64000 on is written. The file's first
// word, which the reader passes over, picks the frame (1..181): its angles,
// its distance and, in the last 40, how far the torus has slid down.
Result RunTorusObject(const uint8_t* data, size_t size) {
  using namespace torus;
  Result result;
  static const bool tables = [] {
    BuildRotationTables();
    return true;
  }();
  (void)tables;
  Block buffer(65000, 0x77), env(65535);
  for (uint32_t i = 0; i < 65535; ++i) env[i] = uint8_t(i % 320 + i / 320);
  Session session;
  WriteDataFile("toruss.psv", data, size);
  TakeObjectTables();
  Guarded(result, [] { ReadObjectFile("toruss.psv"); });
  if (session.FilesLeftOpen()) Fail(result, "ReadObjectFile left the file open");
  if (!result.halted) {
    ComputeVertexNormals();
    uint8_t* saved_buffer = RenderBuffer;
    uint8_t* saved_texture = TextureList[kEnvMapTexture];
    RenderBuffer = buffer.data();
    TextureList[kEnvMapTexture] = env.data();
    const int32_t frame = (size >= 2 ? (data[0] | (data[1] << 8)) : 0) % 181 + 1;
    const int32_t angle_x = (2 * frame) % 360, angle_yz = (180 + 4 * frame) % 360;
    const int32_t centre_y = 100 + (frame > 141 ? 6 * (frame - 141) : 0);
    RotatePoints(Object.ModelVertices, Object.WorkVertices, angle_x, angle_yz, angle_yz);
    RotatePoints(Object.VertexNormals, Object.RotatedNormals, angle_x, angle_yz, angle_yz);
    DrawObject(-RotCos[(frame % 90) * 4] - 500, 160, centre_y);
    RenderBuffer = saved_buffer;
    TextureList[kEnvMapTexture] = saved_texture;
    if (!buffer.GuardIntact() || !env.GuardIntact()) Fail(result, "DrawObject wrote past a block");
    if (!buffer.Untouched(64000, 65000, 0x77)) Fail(result, "DrawObject wrote past row 199");
    if (!buffer.Untouched(0, 320, 0x77)) Fail(result, "DrawObject wrote row 0");
    for (int y = 0; y < 200; ++y)
      if (buffer[y * 320 + 319] != 0x77) Fail(result, "DrawObject wrote column 319");
  }
  FreeObjectTables();
  return result;
}

// ---- Module ------------------------------------------------------------------------------

// Loaded through the kit, played for eight displayed frames, its row read,
// stopped and freed.
Result RunSoundModule(const uint8_t* data, size_t size) {
  Result result;
  Session session;
  WriteDataFile("tamrisko.s3m", data, size);
  MusicModule* module = nullptr;
  Guarded(result, [&] {
    MusicSetDefaults();
    MusicInit();
    module = MusicLoad("tamrisko.s3m");
    MusicPlay(module, 0);
    for (int i = 0; i < 8; ++i) WaitRetrace();
    (void)MusicGetInfo();
    MusicStop(module);
    MusicFree(module);
    MusicClose();
  });
  if (session.FilesLeftOpen()) Fail(result, "the sound kit left the module file open");
  return result;
}

}  // namespace fuzz
