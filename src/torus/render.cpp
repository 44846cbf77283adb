// The object renderer. Kept quirk: painter's order without a depth buffer;
// faces are sorted by the mean Z of their corners and drawn from the far
// end, so a nearer face covers what lies behind it.
#include "torus/render.h"

#include <utility>

#include "torus/filler.h"
#include "torus/object.h"
#include "torus/wrap.h"

namespace torus {


// While a sort runs, the key of each position of FaceOrder stands beside it
// in SortKeys and moves with it, so the partition compares without going
// through FaceOrder. The steps and their order are those of the keys in
// FaceDepth.
static int32_t SortKeys[kMaxFaces + 1];

static void SwapPositions(int32_t i, int32_t j) {
  std::swap(Object.FaceOrder[i], Object.FaceOrder[j]);
  std::swap(SortKeys[i], SortKeys[j]);
}

// Kept quirk: Hoare's partition is not stable, so it decides which of two
// equally deep faces is drawn on top.
static int32_t PartitionFaces(int32_t lo, int32_t hi) {
  const int32_t pivot = SortKeys[lo];
  int32_t i = lo - 1;
  int32_t j = hi + 1;
  for (;;) {
    do --j;
    while (SortKeys[j] > pivot);
    do ++i;
    while (SortKeys[i] < pivot);
    if (i >= j) return j;
    SwapPositions(i, j);
  }
}

// The two parts of a partition are sorted apart from each other, so the
// order in which they are taken does not change the result: the smaller one
// is sorted by a call and the larger by going round again, which keeps the
// depth of calls below log2 of the face count even for keys already sorted.
static void SortPositions(int32_t lo, int32_t hi) {
  while (lo < hi) {
    const int32_t p = PartitionFaces(lo, hi);
    if (p - lo < hi - p) {
      SortPositions(lo, p);
      lo = p + 1;
    } else {
      SortPositions(p + 1, hi);
      hi = p;
    }
  }
}

void SortFaces(int32_t lo, int32_t hi) {
  for (int32_t k = lo; k <= hi; ++k) SortKeys[k] = Object.FaceDepth[Object.FaceOrder[k]];
  SortPositions(lo, hi);
}

void DrawObject(int32_t z_offset, int32_t centre_x, int32_t centre_y) {
  const Face* faces = Object.Faces;
  int32_t* x = Object.WorkVertices.X;
  int32_t* y = Object.WorkVertices.Y;
  const int32_t* z = Object.WorkVertices.Z;
  const int face_count = Object.FaceCount;

  for (int f = 1; f <= face_count; ++f) {
    Object.FaceDepth[f] = Add32(Add32(z[faces[f].A], z[faces[f].B]), z[faces[f].C]) / 3;
  }
  for (int k = 1; k <= face_count; ++k) Object.FaceOrder[k] = k;
  SortFaces(1, face_count);

  // A vertex in the plane of the eye (D = 0) keeps its rotated X and Y.
  for (int i = 1; i <= Object.VertexCount; ++i) {
    const int32_t distance = Add32(z[i], z_offset);
    if (distance != 0) {
      x[i] = Add32(Div32(Mul32(x[i], 256), distance), centre_x);
      y[i] = Add32(Div32(Mul32(y[i], 256), distance), centre_y);
    }
  }

  const PointTable& normals = Object.RotatedNormals;
  for (int k = 1; k <= face_count; ++k) {
    const Face& face = faces[Object.FaceOrder[k]];
    const int32_t xa = x[face.A], ya = y[face.A];
    const int32_t xb = x[face.B], yb = y[face.B];
    const int32_t xc = x[face.C], yc = y[face.C];

    // Clockwise on the screen (y grows downwards) faces the viewer; a face
    // seen edge-on is dropped.
    const int32_t winding =
        Sub32(Mul32(Sub32(ya, yc), Sub32(xb, xa)), Mul32(Sub32(xa, xc), Sub32(yb, ya)));
    if (winding >= 0) continue;
    // A rough test on two corners for faces far off the screen. Kept quirk:
    // only corners A and C are tested.
    if (!(xc > -300 && yc > -300 && xa < 620 && ya < 500)) continue;

    // The rotated normal, about 50 long, picks the environment texel.
    auto corner = [&normals](int vertex, int32_t sx, int32_t sy) {
      return TriangleVertex{sx, sy, Low16(Add32(Mul32(normals.X[vertex], 2), 100)),
                            Low16(Add32(Mul32(normals.Y[vertex], 2), 100))};
    };
    FillTriangle(corner(face.A, xa, ya), corner(face.B, xb, yb), corner(face.C, xc, yc),
                 kEnvMapTexture, RenderBuffer);
  }
}

}  // namespace torus
