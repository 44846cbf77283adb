// The whole demo under the virtual clock (frame log and WAV), the PCX
// loaders, and a plain 64 KB copy for scale. Counters give each figure as a
// share of the 28.6 ms tick and as multiples of real time.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/host.h"

namespace fs = std::filesystem;

static constexpr double kTickSeconds = 1.0 / 35.0;

static void BM_Copy64K(benchmark::State& state) {
  std::vector<uint8_t> a(65536, 1), b(65536);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), 65536);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy64K);

// One whole run, as a user starts it; real time is the log's frames / 70.
static void BM_WholeVirtualRun(benchmark::State& state) {
  fs::path dir = fs::temp_directory_path() / ("bench-run-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string cmd = std::string("'") + DEMO_BINARY + "' --seed 1 --data '" + DEMO_DATA_DIR +
                    "' --frame-log '" + (dir / "run.log").string() + "' --wav '" +
                    (dir / "run.wav").string() + "' >/dev/null 2>&1";
  double frames = 0;
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the demo run failed");
      break;
    }
    state.PauseTiming();
    frames = 0;
    FILE* log = std::fopen((dir / "run.log").c_str(), "r");
    for (int c; log && (c = std::fgetc(log)) != EOF;) frames += c == '\n';
    if (log) std::fclose(log);
    state.ResumeTiming();
  }
  state.counters["displayed_frames"] = frames;
  state.counters["x_real_time"] =
      benchmark::Counter(frames / 70.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(BM_WholeVirtualRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The loaders on the generated pictures: a full-screen picture each way.
static void LoaderBench(benchmark::State& state, void (*load)(const char*, uint8_t*, uint32_t)) {
  ActiveHost = VirtualHost();
  fs::path old = fs::current_path();
  fs::current_path(DEMO_DATA_DIR);
  std::vector<uint8_t> target(65535);
  for (auto _ : state) {
    load("greet.pcx", target.data(), uint32_t(target.size()));
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["share_of_tick"] =
      benchmark::Counter(double(state.iterations()) / kTickSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::current_path(old);
}
static void BM_LoadPcx(benchmark::State& s) { LoaderBench(s, LoadPcx); }
static void BM_LoadPcxClipped(benchmark::State& s) { LoaderBench(s, LoadPcxClipped); }
static void BM_ReadPcx(benchmark::State& s) { LoaderBench(s, ReadPcx); }
BENCHMARK(BM_LoadPcx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadPcxClipped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPcx)->Unit(benchmark::kMicrosecond);

