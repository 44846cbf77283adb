// The content generator, run as the build runs it: every data file into a
// scratch directory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_ContentGeneratorWritesEveryFile(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path tool = fs::path(DEMO_BINARY).parent_path() / "tools" / "contentgen";
  fs::path out = fs::temp_directory_path() / fs::path("contentgen-bench-").concat(std::to_string(::getpid()));
  std::string cmd = "'";
  cmd.append(tool.string()).append("' '").append(out.string()).append("'");
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("contentgen failed");
      break;
    }
  }
  fs::remove_all(out);
}
BENCHMARK(BM_ContentGeneratorWritesEveryFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
