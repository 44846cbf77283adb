// The two heaviest frames as their scenes draw them, set up on given data:
// the loop bodies that the native benchmarks (bench_torus.cpp,
// bench_masklight.cpp) and the wasm frame timer (tests/web/frames.cpp) time,
// so the figures they give side by side measure the same work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One torus frame: the backdrop copy, both rotations (vertices and normals),
// the depth sort, the projection and the triangle fill, at the angles and
// distance of a run of 180 frames. Holds the torus's tables while it lives.
class TorusFrameWork {
 public:
  // The object file, and the environment map (a pattern when the file is
  // missing, as before the data is built).
  TorusFrameWork(const std::string& object_file, const std::string& env_map_file);
  ~TorusFrameWork();
  TorusFrameWork(const TorusFrameWork&) = delete;
  TorusFrameWork& operator=(const TorusFrameWork&) = delete;
  void DrawNextFrame();
  const uint8_t* Screen() const { return render_.data(); }

 private:
  std::vector<uint8_t> render_, backdrop_, env_map_;
  int32_t frame_ = 0;
};

// One light frame: the 64000 pixels and the logo over them, with the drifts
// moving on. The scene's blocks are these vectors, zeroed at first; fill
// them, or load the generated data, before the first frame.
struct LightFrameWork {
  LightFrameWork();
  // The generated textures, light table and logo from `dir`; false when
  // one of the files is missing or short.
  bool Load(const std::string& dir);
  // The logo grabbed from a 320-wide picture.
  void GrabLogo(const uint8_t* picture);
  void DrawNextFrame();

  std::vector<uint8_t> height_a, height_b, colour, table, wave, frame, logo;
};
