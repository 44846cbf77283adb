// The object file and the model built from it.
//
// The file is a run of 16-bit little-endian words:
//   word 0          not used
//   word 1          VertexCount NV (signed)
//   word 2          FaceCount NF (signed)
//   NV x 3 words    x, y, z of vertices 1..NV (signed)
//   1 word          the face marker; faces follow only when it is 0xABCD
//   NF x 3 words    vertex numbers A, B, C of faces 1..NF (1-based)
// A count of 0 or less reads no records of its kind, so with NV <= 0 the
// marker is the word at offset 6. Nothing after the last face is read.
#include "torus/object.h"

#include <cmath>
#include <cstring>
#include <string>

#include "gfx/real.h"
#include "platform/machine.h"
#include "torus/wrap.h"

namespace torus {

ObjectModel Object;

static constexpr uint16_t kFaceMarker = 0xABCD;
static constexpr uint32_t kPointBytes = (kMaxVertices + 1) * sizeof(int32_t);
static constexpr uint32_t kFaceBytes = (kMaxFaces + 1) * sizeof(Face);
static constexpr uint32_t kFaceValueBytes = (kMaxFaces + 1) * sizeof(int32_t);

// ---- Tables -----------------------------------------------------------------

static int32_t* TakeValues(uint32_t size) {
  uint8_t* block = GetMem(size);
  std::memset(block, 0, size);
  return reinterpret_cast<int32_t*>(block);
}

static void TakePoints(PointTable& table) {
  table.X = TakeValues(kPointBytes);
  table.Y = TakeValues(kPointBytes);
  table.Z = TakeValues(kPointBytes);
}

static void FreePoints(PointTable& table) {
  FreeMem(reinterpret_cast<uint8_t*>(table.X), kPointBytes);
  FreeMem(reinterpret_cast<uint8_t*>(table.Y), kPointBytes);
  FreeMem(reinterpret_cast<uint8_t*>(table.Z), kPointBytes);
  table = PointTable{};
}

void TakeObjectTables() {
  Object.VertexCount = 0;
  Object.FaceCount = 0;
  TakePoints(Object.ModelVertices);
  Object.Faces = reinterpret_cast<Face*>(TakeValues(kFaceBytes));
  TakePoints(Object.VertexNormals);
  TakePoints(Object.WorkVertices);
  TakePoints(Object.RotatedNormals);
  Object.FaceDepth = TakeValues(kFaceValueBytes);
  Object.FaceOrder = TakeValues(kFaceValueBytes);
}

void FreeObjectTables() {
  FreePoints(Object.ModelVertices);
  FreeMem(reinterpret_cast<uint8_t*>(Object.Faces), kFaceBytes);
  Object.Faces = nullptr;
  FreePoints(Object.VertexNormals);
  FreePoints(Object.WorkVertices);
  FreePoints(Object.RotatedNormals);
  FreeMem(reinterpret_cast<uint8_t*>(Object.FaceDepth), kFaceValueBytes);
  FreeMem(reinterpret_cast<uint8_t*>(Object.FaceOrder), kFaceValueBytes);
  Object.FaceDepth = nullptr;
  Object.FaceOrder = nullptr;
  Object.VertexCount = 0;
  Object.FaceCount = 0;
}

// ---- Reading ------------------------------------------------------------------

struct ObjectReader {
  DataFile* file;
  const char* name;
};

[[noreturn]] static void ObjectError(ObjectReader& reader, const std::string& reason) {
  FileClose(reader.file);
  RunError(100, reader.name, reason);
}

// One little-endian word; a file that ends inside it is a short file.
static uint16_t ReadWord(ObjectReader& reader, const char* where, int number) {
  uint8_t bytes[2];
  if (FileRead(reader.file, bytes, 2) != 2) {
    std::string reason = "the file ends in ";
    reason.append(where);
    if (number > 0) reason.append(" ").append(std::to_string(number));
    ObjectError(reader, reason);
  }
  return uint16_t(bytes[0] | (bytes[1] << 8));
}

void ReadObjectFile(const char* name) {
  ObjectReader reader{FileOpen(name), name};
  if (!reader.file) RunError(2, name, FileOpenFailure());

  ReadWord(reader, "the header", 0);
  Object.VertexCount = int16_t(ReadWord(reader, "the header", 0));
  Object.FaceCount = int16_t(ReadWord(reader, "the header", 0));
  if (Object.VertexCount > kMaxVertices) {
    ObjectError(reader, "the vertex count " + std::to_string(Object.VertexCount) +
                            " is above " + std::to_string(kMaxVertices));
  }
  if (Object.FaceCount > kMaxFaces) {
    ObjectError(reader, "the face count " + std::to_string(Object.FaceCount) + " is above " +
                            std::to_string(kMaxFaces));
  }

  PointTable& points = Object.ModelVertices;
  for (int i = 1; i <= Object.VertexCount; ++i) {
    points.X[i] = int16_t(ReadWord(reader, "vertex", i));
    points.Y[i] = int16_t(ReadWord(reader, "vertex", i));
    points.Z[i] = int16_t(ReadWord(reader, "vertex", i));
  }

  if (ReadWord(reader, "the face marker", 0) != kFaceMarker) {
    // No faces follow: there is nothing to draw.
    Object.FaceCount = 0;
    FileClose(reader.file);
    return;
  }
  for (int f = 1; f <= Object.FaceCount; ++f) {
    Object.Faces[f].A = int16_t(ReadWord(reader, "face", f));
    Object.Faces[f].B = int16_t(ReadWord(reader, "face", f));
    Object.Faces[f].C = int16_t(ReadWord(reader, "face", f));
  }

  // Every corner must name a vertex of the file, or the renderer would read
  // outside the tables.
  for (int f = 1; f <= Object.FaceCount; ++f) {
    const int16_t corners[3] = {Object.Faces[f].A, Object.Faces[f].B, Object.Faces[f].C};
    for (int16_t corner : corners) {
      if (corner < 1 || corner > Object.VertexCount) {
        ObjectError(reader, "face " + std::to_string(f) + " names vertex " +
                                std::to_string(corner) + ", outside 1.." +
                                std::to_string(Object.VertexCount));
      }
    }
  }
  FileClose(reader.file);
}

// ---- Normals --------------------------------------------------------------------

Vector FaceNormal(const Vector& a, const Vector& b, const Vector& c) {
  const int32_t e1x = Sub32(b.X, a.X), e1y = Sub32(b.Y, a.Y), e1z = Sub32(b.Z, a.Z);
  const int32_t e2x = Sub32(c.X, a.X), e2y = Sub32(c.Y, a.Y), e2z = Sub32(c.Z, a.Z);
  return Vector{Sub32(Mul32(e1y, e2z), Mul32(e1z, e2y)), Sub32(Mul32(e1z, e2x), Mul32(e1x, e2z)),
                Sub32(Mul32(e1x, e2y), Mul32(e1y, e2x))};
}

static Vector ModelVertex(int i) {
  const PointTable& points = Object.ModelVertices;
  return Vector{points.X[i], points.Y[i], points.Z[i]};
}

// The running sums of one vertex over the faces that name it.
struct NormalSum {
  Real x, y, z, n;
};
static NormalSum NormalSums[kMaxVertices + 1];

// S, n and L are stored Reals: every sum, quotient and the length round to
// 40 bits when stored; the steps between are worked in extended precision.
// One pass over the faces: each face's normal is added to the sums of the
// vertices it names, once each, in face order, which is the order in which a
// pass over each vertex's faces adds them, so every rounding is the same.
void ComputeVertexNormals() {
  const int vertices = Object.VertexCount;
  for (int v = 1; v <= vertices; ++v) NormalSums[v] = NormalSum{};
  for (int f = 1; f <= Object.FaceCount; ++f) {
    const Face& face = Object.Faces[f];
    const int16_t corners[3] = {face.A, face.B, face.C};
    auto named = [vertices](int16_t corner) { return corner >= 1 && corner <= vertices; };
    if (!named(face.A) && !named(face.B) && !named(face.C)) continue;
    const Vector normal = FaceNormal(ModelVertex(face.A), ModelVertex(face.B), ModelVertex(face.C));
    for (int i = 0; i < 3; ++i) {
      const int16_t v = corners[i];
      // A face naming a vertex twice counts for it once.
      if (!named(v) || (i > 0 && corners[0] == v) || (i > 1 && corners[1] == v)) continue;
      NormalSum& sum = NormalSums[v];
      sum.x = sum.x + normal.X;
      sum.y = sum.y + normal.Y;
      sum.z = sum.z + normal.Z;
      sum.n = sum.n + 1;
    }
  }
  for (int v = 1; v <= vertices; ++v) {
    const NormalSum& sum = NormalSums[v];
    // A vertex no face uses keeps no normal; nothing reads it.
    if (!(sum.n > 0)) continue;
    const Real sx = sum.x / sum.n, sy = sum.y / sum.n, sz = sum.z / sum.n;
    Real length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length == 0) length = 1;
    Object.VertexNormals.X[v] = int32_t(RoundEven(sx * 50 / length));
    Object.VertexNormals.Y[v] = int32_t(RoundEven(sy * 50 / length));
    Object.VertexNormals.Z[v] = int32_t(RoundEven(sz * 50 / length));
  }
}

}  // namespace torus
