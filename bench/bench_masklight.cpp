// One frame of the mask scene (162 ray walks and the halving) and one frame
// of the light scene (64000 pixels and the logo), on the generated data, with
// a plain 64 KB copy in the same run for scale. A tick is 1/35 s; the goal is 1 % of it, 0.29 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_work.h"
#include "gfx/pcx.h"
#include "scenes/mask.h"

using namespace mask;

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

void RunLightFrames(benchmark::State& state, LightFrameWork& work) {
  for (auto _ : state) {
    work.DrawNextFrame();
    benchmark::ClobberMemory();
  }
}

// The generated textures, light table and logo.
void BM_LightFrame(benchmark::State& state) {
  LightFrameWork work;
  if (!work.Load(DEMO_DATA_DIR)) return state.SkipWithError("the generated light scene data is missing");
  RunLightFrames(state, work);
}

// Noise in every texture and table: no two neighbouring pixels read near
// each other, the worst case for the caches.
void BM_LightFrameNoise(benchmark::State& state) {
  LightFrameWork work;
  Fill(work.height_a, 2);
  Fill(work.height_b, 3);
  Fill(work.colour, 4);
  Fill(work.table, 5);
  std::vector<uint8_t> source(64000);
  Fill(source, 7);
  work.GrabLogo(source.data());
  RunLightFrames(state, work);
}
BENCHMARK(BM_LightFrameNoise);
BENCHMARK(BM_LightFrame);

}  // namespace
