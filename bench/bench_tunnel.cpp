// One tunnel frame's texel work (the warp and the painter) next to a plain
// copy of the same 64 KB, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "scenes/tunnel.h"
#include "scenes/tunnel_one.h"

using namespace tunnel;
using namespace tunnel_one;

namespace {

struct TunnelBenchData {
  std::vector<uint8_t> texture = std::vector<uint8_t>(kTextureBytes);
  std::vector<uint8_t> warped = std::vector<uint8_t>(kTextureBytes);
  std::vector<uint8_t> frame = std::vector<uint8_t>(64000);
  std::vector<uint8_t> column_plane = std::vector<uint8_t>(kMapPlaneBytes);
  std::vector<uint8_t> row_plane = std::vector<uint8_t>(kMapPlaneBytes);
  uint16_t column_table[kShiftEntries];
  uint16_t row_table[kShiftEntries];

  TunnelBenchData() {
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 134775813u + 1u;
      return uint8_t(seed >> 24);
    };
    for (auto& t : texture) t = next();
    // A tunnel-like map: the column follows the angle, the row the depth,
    // so neighbouring pixels read neighbouring texels as in the real maps.
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int dx = x - 160, dy = y - 100;
        column_plane[y * 320 + x] = uint8_t((dx * 3 + dy * 5) / 4);
        row_plane[y * 320 + x] = uint8_t(4096 / (1 + (dx * dx + dy * dy) / 64));
      }
    }
    BuildShiftTablesOne(column_table, row_table);
  }
};

void BM_TunnelFrame(benchmark::State& state) {
  TunnelBenchData data;
  int16_t phase = 0;
  int32_t scroll = 100;
  for (auto _ : state) {
    phase = int16_t((phase + 4) & 255);
    WarpTexture(data.warped.data(), data.texture.data(), data.column_table, data.row_table, phase,
                phase);
    RenderTunnel(data.frame.data(), data.warped.data(), data.column_plane.data(),
                 data.row_plane.data(), scroll--);
    benchmark::DoNotOptimize(data.frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TunnelFrame)->Unit(benchmark::kMicrosecond);

// The two halves on their own, to see where the time goes.
void BM_WarpTexture(benchmark::State& state) {
  TunnelBenchData data;
  int16_t phase = 0;
  for (auto _ : state) {
    phase = int16_t((phase + 4) & 255);
    WarpTexture(data.warped.data(), data.texture.data(), data.column_table, data.row_table, phase,
                phase);
    benchmark::DoNotOptimize(data.warped.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_WarpTexture)->Unit(benchmark::kMicrosecond);

void BM_RenderTunnel(benchmark::State& state) {
  TunnelBenchData data;
  int32_t scroll = 100;
  for (auto _ : state) {
    RenderTunnel(data.frame.data(), data.texture.data(), data.column_plane.data(),
                 data.row_plane.data(), scroll--);
    benchmark::DoNotOptimize(data.frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderTunnel)->Unit(benchmark::kMicrosecond);

}  // namespace

