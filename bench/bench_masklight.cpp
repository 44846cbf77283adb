// One frame of the mask scene (162 ray walks and the halving) and one frame
// of the light scene (64000 pixels and the logo), on the generated data, with
// a plain 64 KB copy in the same run for scale. A tick is 1/35 s; the goal is 1 % of it, 0.29 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "scenes/mask.h"

using namespace mask;
using namespace light;

namespace {

std::string DataFile(const char* name) {
  return (std::filesystem::path(DEMO_DATA_DIR) / name).string();
}

// A reproducible byte pattern standing in for the pictures and tables.
void Fill(std::vector<uint8_t>& block, uint32_t seed) {
  for (uint8_t& b : block) {
    seed = seed * 134775813u + 1u;
    b = uint8_t(seed >> 24);
  }
}

bool HaveData(const char* name) { return std::filesystem::exists(DataFile(name)); }

// The generated mask picture, the light source sweeping across it again and
// again; a frame is the 162 ray walks and the halving.
void BM_MaskFrame(benchmark::State& state) {
  if (!HaveData("maski.pcx")) return state.SkipWithError("no generated maski.pcx");
  std::vector<uint8_t> glow(kMaskBlockBytes, 0), mask(kMaskBlockBytes, 0);
  ReadPcx(DataFile("maski.pcx").c_str(), mask.data(), kMaskBlockBytes);
  GlowBuffer = glow.data();
  MaskPicture = mask.data();
  BuildRayTables();
  StartRays();
  for (auto _ : state) {
    if (OriginX >= 320) OriginX = 0;
    MoveOrigin();
    CastRays();
    HalveGlow();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MaskFrame);

// One light frame: the 64000 pixels and the logo over them.
void RunLightFrames(benchmark::State& state) {
  for (auto _ : state) {
    WaveStep = uint8_t(WaveStep + 1);
    ComputeLightFrame();
    DrawSprite(LightLogo, LightClip, 0, 0, 0, LightFrame);
    DriftA = uint8_t(DriftA + 2);
    DriftB = uint8_t(DriftB + 2);
    DriftC = uint8_t(DriftC - 1);
    benchmark::ClobberMemory();
  }
}

struct LightBlocks {
  std::vector<uint8_t> height_a = std::vector<uint8_t>(kTextureBytes);
  std::vector<uint8_t> height_b = std::vector<uint8_t>(kTextureBytes);
  std::vector<uint8_t> colour = std::vector<uint8_t>(kTextureBytes);
  std::vector<uint8_t> table = std::vector<uint8_t>(kLightTableBytes);
  std::vector<uint8_t> wave = std::vector<uint8_t>(256);
  std::vector<uint8_t> frame = std::vector<uint8_t>(64000);
  std::vector<uint8_t> logo = std::vector<uint8_t>(kLogoWidth * kLogoHeight);
  void Use() {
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
};

// The generated textures, light table and logo.
void BM_LightFrame(benchmark::State& state) {
  for (const char* name : {"hsofk.pcx", "tex1.pcx", "tex2.pcx", "tex3.pcx", "light.out"}) {
    if (!HaveData(name)) return state.SkipWithError("the generated light scene data is missing");
  }
  LightBlocks blocks;
  blocks.Use();
  LoadPcx(DataFile("hsofk.pcx").c_str(), ColourTexture, kTextureBytes);
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, ColourTexture);
  LoadPcx(DataFile("tex3.pcx").c_str(), ColourTexture, kTextureBytes);
  LoadPcx(DataFile("tex1.pcx").c_str(), LightHeightB, kTextureBytes);
  LoadPcx(DataFile("tex2.pcx").c_str(), LightHeightA, kTextureBytes);
  std::ifstream table(DataFile("light.out"), std::ios::binary);
  table.read(reinterpret_cast<char*>(LightTable), kLightTableBytes);
  RunLightFrames(state);
}

// Noise in every texture and table: no two neighbouring pixels read near
// each other, the worst case for the caches.
void BM_LightFrameNoise(benchmark::State& state) {
  LightBlocks blocks;
  Fill(blocks.height_a, 2);
  Fill(blocks.height_b, 3);
  Fill(blocks.colour, 4);
  Fill(blocks.table, 5);
  blocks.Use();
  std::vector<uint8_t> source(64000);
  Fill(source, 7);
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, source.data());
  RunLightFrames(state);
}
BENCHMARK(BM_LightFrameNoise);
BENCHMARK(BM_LightFrame);

}  // namespace
