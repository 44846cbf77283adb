// The benchmark program's entry: runs every benchmark, then prints each one
// as a share of the demo's 28.6 ms tick and as a multiple of the plain 64 KB
// copy measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kTickNs = 1e9 / 35.0;

class ScaleReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type == Run::RT_Aggregate) continue;
      double ns = run.GetAdjustedRealTime() * Multiplier(run.time_unit);
      results_.push_back({run.benchmark_name(), ns});
      if (run.benchmark_name().rfind("BM_Copy64K", 0) == 0) copy_ns_ = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-48s %12s %10s %10s\n", "benchmark", "time", "% of tick", "x 64K copy");
    for (const auto& r : results_) {
      double copies = copy_ns_ > 0 ? r.ns / copy_ns_ : 0;
      std::printf("%-48s %10.1f us %9.3f%% %10.1f\n", r.name.c_str(), r.ns / 1000.0,
                  100.0 * r.ns / kTickNs, copies);
    }
  }

 private:
  static double Multiplier(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1.0;
    }
  }
  struct Result {
    std::string name;
    double ns;
  };
  std::vector<Result> results_;
  double copy_ns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ScaleReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
