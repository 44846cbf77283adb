// The torus as the scene holds it: the object file's vertices and faces,
// the per-vertex normals worked out once after reading, and the per-frame
// tables the rotation and the renderer fill. Vertex and face numbers count
// from 1, as in the file; entry 0 of every table is not used.
#pragma once

#include <cstdint>

namespace torus {

inline constexpr int kMaxVertices = 2500;
inline constexpr int kMaxFaces = 2500;

// Three arrays X, Y, Z of 32-bit values, entries 1..kMaxVertices.
struct PointTable {
  int32_t* X = nullptr;
  int32_t* Y = nullptr;
  int32_t* Z = nullptr;
};

struct Face {
  int16_t A = 0;  // vertex numbers, corners in file order
  int16_t B = 0;
  int16_t C = 0;
};

struct Vector {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Z = 0;
};

struct ObjectModel {
  int16_t VertexCount = 0;
  int16_t FaceCount = 0;
  PointTable ModelVertices;   // as read; never changed after reading
  Face* Faces = nullptr;      // entries 1..kMaxFaces
  PointTable VertexNormals;   // length about 50
  PointTable WorkVertices;    // rotated, then X and Y made screen positions
  PointTable RotatedNormals;  // rotated normals of this frame
  int32_t* FaceDepth = nullptr;  // sort key of each face
  int32_t* FaceOrder = nullptr;  // face numbers in drawing order
};

extern ObjectModel Object;

// Takes every table of Object as a memory block (cleared), and gives them
// back in the order they were taken.
void TakeObjectTables();
void FreeObjectTables();

// Reads the object file into the counts, ModelVertices and Faces. A missing
// file is runtime error 2, a short one 100; so is a count above 2500 or a
// face naming a vertex outside 1..VertexCount, which the tables cannot hold.
void ReadObjectFile(const char* name);

// The unscaled normal of the face A, B, C, in wrapping 32-bit arithmetic.
Vector FaceNormal(const Vector& a, const Vector& b, const Vector& c);

// Fills VertexNormals: the average normal of the faces around each vertex,
// scaled to length 50. Called once, right after ReadObjectFile.
void ComputeVertexNormals();

}  // namespace torus
