/*
 * Sets up the torus and light scenes outside the demo and draws one frame per call. Both
 * constructors point the scenes' globals at vectors the object owns, and the scene code works
 * through those globals, so a second object of the same kind takes them over from the first. Frame
 * counters and drifts advance inside the draw calls, so successive frames differ.
 */
#include "frame_work.h"

#include <cstdio>
#include <filesystem>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"
#include "torus/rotate.h"

// ---- The torus ---------------------------------------------------------------------------

TorusFrameWork::TorusFrameWork(const std::string& object_file, const std::string& env_map_file)
    : render_(65000), backdrop_(65000, 17), env_map_(65535, 0) {
  if (std::filesystem::exists(env_map_file)) {
    LoadPcxClipped(env_map_file.c_str(), env_map_.data(), uint32_t(env_map_.size()));
  } else {
    // Covers 320 x 200 texels with a diagonal ramp that wraps at 256; the remaining 1535 bytes
    // stay zero.
    for (size_t i = 0; i < 64000; ++i) env_map_[i] = uint8_t(i % 320 + i / 320);
  }
  // The order matters: the tables must exist before the file is read into them, and the normals
  // are worked from the object just read.
  torus::TakeObjectTables();
  torus::ReadObjectFile(object_file.c_str());
  torus::ComputeVertexNormals();
  torus::BuildRotationTables();
  torus::TextureList[torus::kEnvMapTexture] = env_map_.data();
  torus::RenderBuffer = render_.data();
}

TorusFrameWork::~TorusFrameWork() {
  // The vectors die with this object, so the globals must not go on pointing into them.
  torus::RenderBuffer = nullptr;
  torus::TextureList[torus::kEnvMapTexture] = nullptr;
  torus::FreeObjectTables();
}

void TorusFrameWork::DrawNextFrame() {
  using torus::Object;
  // Runs 1 to 180 and back to 1. At 180 the angles are 0 and 180, just where a frame 0 would put
  // them, so the wrap shows no jump.
  frame_ = frame_ % 180 + 1;
  const int32_t angle_x = 2 * frame_ % 360, angle_yz = (180 + 4 * frame_) % 360;
  CopyBuffer(backdrop_.data(), render_.data());
  torus::RotatePoints(Object.ModelVertices, Object.WorkVertices, angle_x, angle_yz, angle_yz);
  torus::RotatePoints(Object.VertexNormals, Object.RotatedNormals, angle_x, angle_yz, angle_yz);
  torus::DrawObject(-torus::RotCos[4 * frame_ % 360] - 500, 160, 100);
}

// ---- The light scene ---------------------------------------------------------------------

LightFrameWork::LightFrameWork()
    : height_a(kTextureBytes),
      height_b(kTextureBytes),
      colour(kTextureBytes),
      table(light::kLightTableBytes),
      wave(256),
      frame(64000),
      logo(light::kLogoWidth * light::kLogoHeight) {
  using namespace light;
  LightHeightA = height_a.data();
  LightHeightB = height_b.data();
  ColourTexture = colour.data();
  LightTable = table.data();
  LightWave = wave.data();
  LightFrame = frame.data();
  LightLogo.Bank = logo.data();
  BuildLightWave();
  SetClipWindow(LightClip, 0, 0, 319, 199);
}

bool LightFrameWork::Load(const std::string& dir) {
  using namespace light;
  for (const char* name : {"hsofk.pcx", "tex1.pcx", "tex2.pcx", "tex3.pcx"})
    if (!std::filesystem::exists(dir + "/" + name)) return false;
  LoadPcx((dir + "/hsofk.pcx").c_str(), ColourTexture, kTextureBytes);
  // The colour texture is only a staging area for the logo picture here, so the grab must come
  // before tex3.pcx overwrites it.
  GrabLogo(ColourTexture);
  LoadPcx((dir + "/tex3.pcx").c_str(), ColourTexture, kTextureBytes);
  LoadPcx((dir + "/tex1.pcx").c_str(), LightHeightB, kTextureBytes);
  LoadPcx((dir + "/tex2.pcx").c_str(), LightHeightA, kTextureBytes);
  std::FILE* file = std::fopen((dir + "/light.out").c_str(), "rb");
  if (!file) return false;
  bool whole = std::fread(LightTable, 1, kLightTableBytes, file) == kLightTableBytes;
  std::fclose(file);
  return whole;
}

void LightFrameWork::GrabLogo(const uint8_t* picture) {
  GrabSprite(light::LightLogo, 0, 0, 0, light::kLogoWidth, light::kLogoHeight, picture);
}

void LightFrameWork::DrawNextFrame() {
  using namespace light;
  // Byte arithmetic wraps the step from 255 to 0.
  WaveStep = uint8_t(WaveStep + 1);
  ComputeLightFrame();
  DrawSprite(LightLogo, LightClip, 0, 0, 0, LightFrame);
  DriftA = uint8_t(DriftA + 2);
  DriftB = uint8_t(DriftB + 2);
  DriftC = uint8_t(DriftC - 1);
}
