// The per-frame work of the first two scenes: one warp frame, one band of the
// dissolve (all 256 levels, as one call runs unpaced), and one caption-sized
// sprite, the title's start-up table and a step of the warp's closing slide.
// One tick is 1/35 s; the goal for any of them is 1 % of it.
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/gfx.h"
#include "gfx/sprite.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/title.h"
#include "scenes/wobble.h"
#include "support/test_host.h"

using namespace title;
using namespace wobble;

namespace {

void BM_WarpFrame(benchmark::State& state) {
  std::vector<uint8_t> source(kWobbleBufferBytes), canvas(kWobbleBufferBytes);
  for (uint32_t p = 0; p < kWobbleBufferBytes; ++p) source[p] = uint8_t(p * 7);
  WobbleSource = source.data();
  WobbleCanvas = canvas.data();
  BuildWaveTables(64, 4);
  WarpPhase = 1;
  for (auto _ : state) {
    ++WarpPhase;
    WarpFrame();
    benchmark::DoNotOptimize(canvas.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WarpFrame)->Unit(benchmark::kMicrosecond);

void BM_RevealBand(benchmark::State& state) {
  test_host::Active host;  // every wait returns at once: only the copying is measured
  std::vector<uint8_t> buffer(kTitleBufferBytes), table(kDissolveTableBytes);
  for (uint32_t p = 0; p < kTitleBufferBytes; ++p) buffer[p] = uint8_t(p * 3 + 1);
  TitleBufferB = buffer.data();
  DissolveTable = table.data();
  BuildDissolveTable();
  for (auto _ : state) {
    RevealBand(80, 159);
    benchmark::DoNotOptimize(VideoMemory);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RevealBand)->Unit(benchmark::kMicrosecond);

void BM_DrawSprite160x55(benchmark::State& state) {
  std::vector<uint8_t> picture(64000), block(160 * 55), screen(64000);
  for (int p = 0; p < 64000; ++p) picture[p] = uint8_t(p % 5 ? p : 0);
  Sprite sprite;
  sprite.Bank = block.data();
  GrabSprite(sprite, 0, 0, 0, 160, 55, picture.data());
  ClipWindow clip;
  SetClipWindow(clip, 0, 0, 319, 199);
  int step = 0;
  for (auto _ : state) {
    step = (step + 3) % 200;  // partly clipped on the left now and then
    DrawSprite(sprite, clip, 0, int16_t(step - 20), 70, screen.data());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawSprite160x55)->Unit(benchmark::kMicrosecond);

// The title's start-up table: 64 x 64 entries from extended-precision sines
// and cosines.
void BM_DissolveTable(benchmark::State& state) {
  std::vector<uint8_t> table(kDissolveTableBytes);
  DissolveTable = table.data();
  for (auto _ : state) {
    BuildDissolveTable();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DissolveTable)->Unit(benchmark::kMicrosecond);

// One step of the picture warp's closing slide: its two block copies.
void BM_ClosingSlideStep(benchmark::State& state) {
  std::vector<uint8_t> screen(64000), target(kWobbleBufferBytes);
  for (int p = 0; p < 64000; ++p) screen[p] = uint8_t(p * 5);
  for (auto _ : state) {
    CopyBlock(0, 38, 150, 197, screen.data(), 0, 40, target.data());
    CopyBlock(148, 0, 317, 199, screen.data(), 150, 0, target.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClosingSlideStep)->Unit(benchmark::kMicrosecond);

}  // namespace
