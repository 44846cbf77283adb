// The two heaviest frames, timed in wasm: one torus frame (the backdrop
// copy, both rotations, the depth sort, the projection and the fill) and one
// light frame (64000 pixels and the logo), on the generated data, with the
// same loop bodies as the native benchmarks (bench/bench_torus.cpp,
// bench/bench_masklight.cpp). Built for node and for the browser by the web
// preset; tests/web/figures.py runs it beside the native benchmark.
// Prints "torus_us N" and "light_us N": the mean of many frames. Reads the
// data files from /data (the page's copy) or the directory given.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "torus/filler.h"
#include "torus/object.h"
#include "torus/render.h"
#include "torus/rotate.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Step>
double MeanMicroseconds(int frames, Step step) {
  for (int i = 0; i < frames / 10; ++i) step();  // warm-up
  Clock::time_point start = Clock::now();
  for (int i = 0; i < frames; ++i) step();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

double TimeTorusFrames() {
  using torus::Object;
  std::vector<uint8_t> render(65000), backdrop(65000, 17), env_map(65535, 0);
  LoadPcxClipped("donutenv.pcx", env_map.data(), uint32_t(env_map.size()));
  torus::TakeObjectTables();
  torus::ReadObjectFile("toruss.psv");
  torus::ComputeVertexNormals();
  torus::BuildRotationTables();
  torus::TextureList[torus::kEnvMapTexture] = env_map.data();
  torus::RenderBuffer = render.data();
  int32_t frame = 0;
  double us = MeanMicroseconds(2000, [&] {
    frame = frame % 180 + 1;
    const int32_t angle_x = 2 * frame % 360, angle_yz = (180 + 4 * frame) % 360;
    CopyBuffer(backdrop.data(), render.data());
    torus::RotatePoints(Object.ModelVertices, Object.WorkVertices, angle_x, angle_yz, angle_yz);
    torus::RotatePoints(Object.VertexNormals, Object.RotatedNormals, angle_x, angle_yz, angle_yz);
    torus::DrawObject(-torus::RotCos[4 * frame % 360] - 500, 160, 100);
  });
  torus::RenderBuffer = nullptr;
  torus::TextureList[torus::kEnvMapTexture] = nullptr;
  torus::FreeObjectTables();
  return us;
}

double TimeLightFrames() {
  using namespace light;
  std::vector<uint8_t> height_a(kTextureBytes), height_b(kTextureBytes), colour(kTextureBytes),
      table(kLightTableBytes), wave(256), frame(64000), logo(kLogoWidth * kLogoHeight);
  LightHeightA = height_a.data();
  LightHeightB = height_b.data();
  ColourTexture = colour.data();
  LightTable = table.data();
  LightWave = wave.data();
  LightFrame = frame.data();
  LightLogo.Bank = logo.data();
  BuildLightWave();
  SetClipWindow(LightClip, 0, 0, 319, 199);
  LoadPcx("hsofk.pcx", ColourTexture, kTextureBytes);
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, ColourTexture);
  LoadPcx("tex3.pcx", ColourTexture, kTextureBytes);
  LoadPcx("tex1.pcx", LightHeightB, kTextureBytes);
  LoadPcx("tex2.pcx", LightHeightA, kTextureBytes);
  std::FILE* file = std::fopen("light.out", "rb");
  if (!file || std::fread(LightTable, 1, kLightTableBytes, file) != kLightTableBytes) {
    std::fprintf(stderr, "frames: light.out cannot be read\n");
    return -1;
  }
  std::fclose(file);
  return MeanMicroseconds(2000, [] {
    WaveStep = uint8_t(WaveStep + 1);
    ComputeLightFrame();
    DrawSprite(LightLogo, LightClip, 0, 0, 0, LightFrame);
    DriftA = uint8_t(DriftA + 2);
    DriftB = uint8_t(DriftB + 2);
    DriftC = uint8_t(DriftC - 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (chdir(argc > 1 ? argv[1] : "/data") != 0) {
    std::perror("frames: the data directory");
    return 66;
  }
  std::printf("torus_us %.1f\n", TimeTorusFrames());
  std::printf("light_us %.1f\n", TimeLightFrames());
  return 0;
}
