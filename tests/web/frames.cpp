// The two heaviest frames, timed in wasm: one torus frame (the backdrop
// copy, both rotations, the depth sort, the projection and the fill) and one
// light frame (64000 pixels and the logo), on the generated data, with the
// native benchmarks' own loop bodies (bench/frame_work.cpp). Built for node
// and for the browser by the web preset; tests/web/figures.py runs it
// beside the native benchmark.
// Prints "torus_us N" and "light_us N": the mean of many frames. Reads the
// data files from /data (the page's copy) or the directory given.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "frame_work.h"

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
  TorusFrameWork work("toruss.psv", "donutenv.pcx");
  return MeanMicroseconds(2000, [&] { work.DrawNextFrame(); });
}

double TimeLightFrames() {
  LightFrameWork work;
  if (!work.Load(".")) {
    std::fprintf(stderr, "frames: the light scene's data cannot be read\n");
    return -1;
  }
  return MeanMicroseconds(2000, [&] { work.DrawNextFrame(); });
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
