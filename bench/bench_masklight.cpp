// One frame of the mask scene (162 ray walks and the halving) and one frame
// of the light scene (64000 pixels and the logo), with a plain 64 KB copy in
// the same run for scale. A tick is 1/35 s; the goal is 1 % of it, 0.29 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/sprite.h"
#include "scenes/light.h"
#include "scenes/mask.h"

namespace {

// A reproducible byte pattern standing in for the pictures and tables.
void Fill(std::vector<uint8_t>& block, uint32_t seed) {
  for (uint8_t& b : block) {
    seed = seed * 134775813u + 1u;
    b = uint8_t(seed >> 24);
  }
}

void BM_Copy64K(benchmark::State& state) {
  std::vector<uint8_t> from(65536), to(65536);
  Fill(from, 1);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), 65536);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_Copy64K);

// A mask with a disc in the middle, the light source sweeping across it.
void BM_MaskFrame(benchmark::State& state) {
  std::vector<uint8_t> glow(kMaskBlockBytes, 0), mask(kMaskBlockBytes, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if ((x - 160) * (x - 160) + (y - 100) * (y - 100) < 60 * 60) mask[y * 320 + x] = 1;
    }
  }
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

void BM_LightFrame(benchmark::State& state) {
  std::vector<uint8_t> height_a(kTextureBytes), height_b(kTextureBytes), colour(kTextureBytes),
      table(kLightTableBytes), wave(256), frame(64000), logo(kLogoWidth * kLogoHeight);
  Fill(height_a, 2);
  Fill(height_b, 3);
  Fill(colour, 4);
  Fill(table, 5);
  Fill(logo, 6);
  LightHeightA = height_a.data();
  LightHeightB = height_b.data();
  ColourTexture = colour.data();
  LightTable = table.data();
  LightWave = wave.data();
  LightFrame = frame.data();
  BuildLightWave();
  std::vector<uint8_t> source(64000);
  Fill(source, 7);
  LightLogo.Bank = logo.data();
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, source.data());
  SetClipWindow(LightClip, 0, 0, 319, 199);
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
BENCHMARK(BM_LightFrame);

}  // namespace

// The benchmark binary's entry, weak so that a bench file giving its own
// (or the build linking benchmark_main) takes precedence.
__attribute__((weak)) int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
