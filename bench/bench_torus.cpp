// One whole torus frame as the scene draws it: the backdrop copy, both
// rotations (vertices and normals), the depth sort, the projection and the
// triangle fill, at the angles and distance of a run of frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_work.h"
#include "torus/object.h"

namespace {

// A torus of rings x sides quads, two faces each, written as an object file.
std::string WriteTorusFile(int rings, int sides, double big_radius, double tube_radius) {
  std::vector<uint8_t> out;
  auto word = [&out](int value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
  };
  word(0);
  word(rings * sides);
  word(2 * rings * sides);
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      double a = 2 * pi * i / rings, b = 2 * pi * j / sides;
      double r = big_radius + tube_radius * std::cos(b);
      word(int(std::lround(r * std::cos(a))));
      word(int(std::lround(r * std::sin(a))));
      word(int(std::lround(tube_radius * std::sin(b))));
    }
  }
  word(0xABCD);
  auto index = [&](int i, int j) { return (i % rings) * sides + (j % sides) + 1; };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      word(index(i, j)), word(index(i + 1, j)), word(index(i, j + 1));
      word(index(i + 1, j)), word(index(i + 1, j + 1)), word(index(i, j + 1));
    }
  }
  std::string path = (std::filesystem::temp_directory_path() /
                      ("bench-torus-" + std::to_string(rings) + "x" + std::to_string(sides) + ".psv"))
                         .string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
  return path;
}

void TorusFrames(benchmark::State& state, const std::string& object_file) {
  TorusFrameWork work(object_file, std::string(DEMO_DATA_DIR) + "/donutenv.pcx");
  for (auto _ : state) {
    work.DrawNextFrame();
    benchmark::DoNotOptimize(work.Screen());
    benchmark::ClobberMemory();
  }
  state.counters["faces"] = torus::Object.FaceCount;
  state.counters["vertices"] = torus::Object.VertexCount;
}

// The generated object; without it (data not yet built) a torus of the same
// kind, 32 x 16 quads.
void BM_TorusFrameGenerated(benchmark::State& state) {
  const std::string generated = std::string(DEMO_DATA_DIR) + "/toruss.psv";
  TorusFrames(state, std::filesystem::exists(generated) ? generated
                                                        : WriteTorusFile(32, 16, 100, 40));
}
BENCHMARK(BM_TorusFrameGenerated)->Unit(benchmark::kMicrosecond);

// The largest object the tables hold: 2500 faces.
void BM_TorusFrame2500Faces(benchmark::State& state) {
  TorusFrames(state, WriteTorusFile(50, 25, 100, 40));
}
BENCHMARK(BM_TorusFrame2500Faces)->Unit(benchmark::kMicrosecond);

// The torus's start-up: the normals of every vertex, worked in the 6-byte
// Real (some 50,000 roundings for the generated object).
void BM_VertexNormals(benchmark::State& state) {
  const std::string generated = std::string(DEMO_DATA_DIR) + "/toruss.psv";
  TorusFrameWork work(std::filesystem::exists(generated) ? generated : WriteTorusFile(32, 16, 100, 40),
                      std::string(DEMO_DATA_DIR) + "/donutenv.pcx");
  for (auto _ : state) {
    torus::ComputeVertexNormals();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VertexNormals)->Unit(benchmark::kMicrosecond);

}  // namespace
