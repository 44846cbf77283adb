// The object file reader, the face normal and the vertex normals.
#include <gtest/gtest.h>

#include "test_torus_fixtures.h"
#include "torus/object.h"

using namespace torus_test;
using torus::Object;

namespace {

struct ObjectFileTest : InScratchDir {
  ObjectTables tables;
};

TEST_F(ObjectFileTest, ReadsWordsSignExtendedInFileOrder) {
  Write("obj.psv", ObjectFile(3, 2, {{0xFFFF, 0x8000, 0x7FFF}, {1, 2, 3}, {-4, 5, -6}},
                              {{1, 2, 3}, {3, 1, 2}}));
  torus::ReadObjectFile("obj.psv");
  EXPECT_EQ(Object.VertexCount, 3);
  EXPECT_EQ(Object.FaceCount, 2);
  EXPECT_EQ(GetPoint(Object.ModelVertices, 1), (Point3{-1, -32768, 32767}));
  EXPECT_EQ(GetPoint(Object.ModelVertices, 2), (Point3{1, 2, 3}));
  EXPECT_EQ(GetPoint(Object.ModelVertices, 3), (Point3{-4, 5, -6}));
  EXPECT_EQ(Object.Faces[2].A, 3);
  EXPECT_EQ(Object.Faces[2].B, 1);
  EXPECT_EQ(Object.Faces[2].C, 2);
}

// Counts of 0 or less read no records; a wrong marker leaves no faces and
// nothing after it is read, so a file that ends there is not short.
TEST_F(ObjectFileTest, CountsAndMarker) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int vertex_count, face_count;
  };
  std::vector<uint8_t> no_vertices = ObjectFile(0, 1, {}, {});
  ASSERT_EQ(no_vertices.size(), 8u);  // the marker is the word at offset 6
  const Case cases[] = {
      {"NV = 0, marker at offset 6, no faces", ObjectFile(0, 0, {}, {}), 0, 0},
      {"negative counts", ObjectFile(-3, -1, {}, {}), -3, -1},
      {"wrong marker, file ends after it", ObjectFile(1, 5, {{1, 2, 3}}, {}, 0xABCC), 1, 0},
      {"wrong marker with NV = 0", ObjectFile(0, 7, {}, {}, 0x0000), 0, 0},
      {"faces but no vertices named", ObjectFile(1, 0, {{7, 8, 9}}, {}), 1, 0},
  };
  for (const Case& c : cases) {
    Write("obj.psv", c.file);
    torus::ReadObjectFile("obj.psv");
    EXPECT_EQ(Object.VertexCount, c.vertex_count) << c.what;
    EXPECT_EQ(Object.FaceCount, c.face_count) << c.what;
  }
}

// Every way the file can be unusable: the code, and the standard-error line
// that says what is wrong.
TEST_F(ObjectFileTest, BrokenFilesStopWithRuntimeErrors) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file at all
    int code;
    const char* message;
  };
  std::vector<uint8_t> header_only = ObjectFile(2, 1, {}, {});
  header_only.resize(6);
  std::vector<uint8_t> short_vertex = ObjectFile(2, 0, {{1, 2, 3}, {4, 5, 6}}, {});
  short_vertex.resize(6 + 6 + 3);
  std::vector<uint8_t> no_marker = ObjectFile(1, 0, {{1, 2, 3}}, {});
  no_marker.resize(12);
  std::vector<uint8_t> short_face = ObjectFile(3, 2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                               {{1, 2, 3}, {1, 2, 3}});
  short_face.pop_back();
  std::vector<uint8_t> odd_byte = {0, 0, 1};
  const Case cases[] = {
      {"missing", {}, 2, "missing.psv: file not found"},
      {"one byte", {7}, 100, "ends in the header"},
      {"inside the counts", odd_byte, 100, "ends in the header"},
      {"after the header", header_only, 100, "ends in vertex 1"},
      {"inside vertex 2", short_vertex, 100, "ends in vertex 2"},
      {"before the marker", no_marker, 100, "ends in the face marker"},
      {"inside face 2", short_face, 100, "ends in face 2"},
      {"2501 vertices", ObjectFile(2501, 0, {}, {}), 100, "vertex count 2501 is above 2500"},
      {"2501 faces", ObjectFile(0, 2501, {}, {}), 100, "face count 2501 is above 2500"},
      {"2501 faces, wrong marker", ObjectFile(0, 2501, {}, {}, 0), 100,
       "face count 2501 is above 2500"},
      {"vertex 0", ObjectFile(3, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 3}}), 100,
       "face 1 names vertex 0, outside 1..3"},
      {"vertex NV + 1, first bad face named",
       ObjectFile(3, 3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 2, 4}, {0, 2, 3}}),
       100, "face 2 names vertex 4, outside 1..3"},
      {"vertex 0xFFFF", ObjectFile(3, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 0xFFFF}}),
       100, "face 1 names vertex -1"},
      {"a face but NV = 0", ObjectFile(0, 1, {}, {{1, 1, 1}}), 100,
       "face 1 names vertex 1, outside 1..0"},
  };
  for (const Case& c : cases) {
    const char* name = c.file.empty() ? "missing.psv" : "obj.psv";
    if (!c.file.empty()) Write(name, c.file);
    EXPECT_EXIT(torus::ReadObjectFile(name), ::testing::ExitedWithCode(c.code), c.message)
        << c.what;
  }
}

TEST(FaceNormal, CrossProductOfTheEdgesWrapping) {
  struct Case {
    Point3 a, b, c, normal;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 100}},
      {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {0, 0, -100}},
      {{5, 5, 5}, {6, 7, 8}, {7, 9, 11}, {0, 0, 0}},  // collinear
      {{1, 2, 3}, {4, 6, 5}, {-2, 0, 7}, {20, -18, 6}},
      // 65535 * 65535 wraps to -131071.
      {{-32768, -32768, 0}, {32767, -32768, 0}, {-32768, 32767, 0}, {0, 0, -131071}},
  };
  for (const Case& c : cases) {
    auto vec = [](Point3 p) { return torus::Vector{p.x, p.y, p.z}; };
    torus::Vector n = torus::FaceNormal(vec(c.a), vec(c.b), vec(c.c));
    EXPECT_EQ((Point3{n.X, n.Y, n.Z}), c.normal) << c.a << c.b << c.c;
  }
}

struct VertexNormals : ::testing::Test {
  ObjectTables tables;
  void Load(const std::vector<Point3>& vertices, const std::vector<Corners>& faces) {
    Object.VertexCount = int16_t(vertices.size());
    Object.FaceCount = int16_t(faces.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
      SetPoint(Object.ModelVertices, int(i + 1), vertices[i]);
    }
    for (size_t f = 0; f < faces.size(); ++f) {
      Object.Faces[f + 1] = {int16_t(faces[f].a), int16_t(faces[f].b), int16_t(faces[f].c)};
    }
  }
  Point3 Normal(int v) { return GetPoint(Object.VertexNormals, v); }
};

TEST_F(VertexNormals, SingleFaceGivesLength50) {
  Load({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{1, 2, 3}});
  torus::ComputeVertexNormals();
  for (int v = 1; v <= 3; ++v) EXPECT_EQ(Normal(v), (Point3{0, 0, 50})) << v;
}

TEST_F(VertexNormals, CancellingCollinearUnusedAndRepeatedCorners) {
  // 1..3: a face and the same face wound the other way around vertex 1..3;
  // 4..6: a collinear face alone; 7: named by no face; 8..9 with face
  // (8, 8, 9) naming vertex 8 twice and a proper face.
  Load({{0, 0, 0}, {10, 0, 0}, {0, 10, 0},
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2},
        {9, 9, 9},
        {0, 0, 0}, {0, 30, 0}, {0, 0, 40}},
       {{1, 2, 3}, {1, 3, 2}, {4, 5, 6}, {8, 8, 9}, {8, 9, 10}});
  Object.VertexNormals.X[7] = 11;
  Object.VertexNormals.Y[7] = 22;
  Object.VertexNormals.Z[7] = 33;
  torus::ComputeVertexNormals();
  EXPECT_EQ(Normal(1), (Point3{0, 0, 0}));
  EXPECT_EQ(Normal(4), (Point3{0, 0, 0}));
  EXPECT_EQ(Normal(7), (Point3{11, 22, 33}));
  // Vertex 8: (0, 0, 0) from the degenerate face and (1200, 0, 0) from the
  // other, averaged over n = 2: still along X.
  EXPECT_EQ(Normal(8), (Point3{50, 0, 0}));
  EXPECT_EQ(Normal(10), (Point3{50, 0, 0}));
}

// Two faces at right angles around vertex 1: the average (100, 0, 100) / 2
// is 45 degrees off both, 50 / sqrt(2) = 35.355 rounds to 35.
TEST_F(VertexNormals, AverageIsWeightedByArea) {
  Load({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}},
       {{1, 2, 3}, {1, 3, 4}});
  torus::ComputeVertexNormals();
  EXPECT_EQ(Normal(1), (Point3{35, 0, 35}));
  EXPECT_EQ(Normal(2), (Point3{0, 0, 50}));
  EXPECT_EQ(Normal(4), (Point3{50, 0, 0}));
  // A face twice as large pulls the average toward itself:
  // S = (200, 0, 400) / 2, L = 223.61: 22.36 and 44.72.
  Load({{0, 0, 0}, {20, 0, 0}, {0, 20, 0}, {0, 0, 10}}, {{1, 2, 3}, {1, 3, 4}});
  torus::ComputeVertexNormals();
  EXPECT_EQ(Normal(1), (Point3{22, 0, 45}));
}

}  // namespace
