// Small hand-made inputs for the torus tests: object files, PCX pictures and
// a torus built by formula, each test reading them in a scratch directory of
// its own (support/in_scratch_dir.h).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/in_scratch_dir.h"
#include "support/pcx_fixture.h"
#include "torus/object.h"

namespace torus_test {

namespace fs = std::filesystem;

struct Point3 {
  int32_t x, y, z;
};

struct Corners {
  int32_t a, b, c;
};

inline void PutWord(std::vector<uint8_t>& out, uint32_t word) {
  out.push_back(uint8_t(word));
  out.push_back(uint8_t(word >> 8));
}

// An object file: the unused word, the two counts, the vertex records, the
// marker and the face records, each a 16-bit little-endian word.
inline std::vector<uint8_t> ObjectFile(int32_t vertex_count, int32_t face_count,
                                       const std::vector<Point3>& vertices,
                                       const std::vector<Corners>& faces,
                                       uint32_t marker = 0xABCD) {
  std::vector<uint8_t> out;
  PutWord(out, 0x1234);
  PutWord(out, uint32_t(vertex_count));
  PutWord(out, uint32_t(face_count));
  for (const Point3& p : vertices) {
    PutWord(out, uint32_t(p.x));
    PutWord(out, uint32_t(p.y));
    PutWord(out, uint32_t(p.z));
  }
  PutWord(out, marker);
  for (const Corners& f : faces) {
    PutWord(out, uint32_t(f.a));
    PutWord(out, uint32_t(f.b));
    PutWord(out, uint32_t(f.c));
  }
  return out;
}

// A torus about the Z axis, `rings` around the big circle and `sides`
// around the tube, two faces per quad, wound so that (B - A) x (C - A)
// points out of the surface: faces turned toward the viewer come out
// clockwise on the screen.
struct Mesh {
  std::vector<Point3> vertices;
  std::vector<Corners> faces;
};

inline Mesh Torus(int rings, int sides, double big_radius, double tube_radius) {
  Mesh mesh;
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      double a = 2 * pi * i / rings, b = 2 * pi * j / sides;
      double r = big_radius + tube_radius * std::cos(b);
      mesh.vertices.push_back({int32_t(std::lround(r * std::cos(a))),
                               int32_t(std::lround(r * std::sin(a))),
                               int32_t(std::lround(tube_radius * std::sin(b)))});
    }
  }
  auto index = [&](int i, int j) { return ((i % rings) * sides + (j % sides)) + 1; };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < sides; ++j) {
      int p = index(i, j), q = index(i + 1, j), r = index(i + 1, j + 1), s = index(i, j + 1);
      mesh.faces.push_back({p, q, s});
      mesh.faces.push_back({q, r, s});
    }
  }
  return mesh;
}

inline std::vector<uint8_t> ObjectFile(const Mesh& mesh) {
  return ObjectFile(int32_t(mesh.vertices.size()), int32_t(mesh.faces.size()), mesh.vertices,
                    mesh.faces);
}

// A 320x200 PCX picture with BytesPerLine 320, every pixel a run of one,
// and the palette entry i = (4i, 255 - i, 8) mod 256.
inline std::vector<uint8_t> Pcx(const std::vector<uint8_t>& pixels) {
  static const pcx_fixture::Palette palette = pcx_fixture::MakePalette([](int i, int c) {
    return c == 0 ? 4 * i : c == 1 ? 255 - i : 8;
  });
  return pcx_fixture::Picture(320, 200, pixels, palette, pcx_fixture::Coding::kPairs);
}

// Takes the model's tables for a test and gives them back after it.
struct ObjectTables {
  ObjectTables() { torus::TakeObjectTables(); }
  ~ObjectTables() { torus::FreeObjectTables(); }
  ObjectTables(const ObjectTables&) = delete;
  ObjectTables& operator=(const ObjectTables&) = delete;
};

inline void SetPoint(torus::PointTable& table, int i, Point3 p) {
  table.X[i] = p.x;
  table.Y[i] = p.y;
  table.Z[i] = p.z;
}

inline Point3 GetPoint(const torus::PointTable& table, int i) {
  return {table.X[i], table.Y[i], table.Z[i]};
}

inline bool operator==(const Point3& a, const Point3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline std::ostream& operator<<(std::ostream& out, const Point3& p) {
  return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

}  // namespace torus_test
