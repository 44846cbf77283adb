// The triangle filler. Edges walk down the rows in 32-bit fixed point with
// 6 fraction bits (value * 64); each row becomes one span whose texture
// position and steps are 16-bit words of the same format.
#include "torus/filler.h"

#include <algorithm>
#include <utility>

#include "torus/wrap.h"

namespace torus {

uint8_t* TextureList[kTextureCount + 1];

static constexpr int32_t kLastRow = 199;
static constexpr int16_t kLastColumn = 319;
static constexpr int32_t kStride = 320;

// x, u and v of the current row on one edge, and their steps per row.
struct Edge {
  int32_t x, u, v;
  int32_t dx, du, dv;
};

static Edge StartEdge(const TriangleVertex& start, const TriangleVertex& end, int32_t height) {
  Edge edge;
  edge.x = Mul32(start.x, 64);
  edge.u = int32_t(start.u) * 64;
  edge.v = int32_t(start.v) * 64;
  edge.dx = Div32(Mul32(Sub32(end.x, start.x), 64), height);
  edge.du = Div32((int32_t(end.u) - start.u) * 64, height);
  edge.dv = Div32((int32_t(end.v) - start.v) * 64, height);
  return edge;
}

// Moves an edge down by `rows` rows at once: the same as adding the steps
// that many times, since the sums wrap.
static void StepEdge(Edge& edge, int32_t rows) {
  edge.x = Add32(edge.x, Mul32(edge.dx, rows));
  edge.u = Add32(edge.u, Mul32(edge.du, rows));
  edge.v = Add32(edge.v, Mul32(edge.dv, rows));
}

// Rows first..last between edges a and b. Returns false once a row below
// 199 is reached. Kept quirk: the rest of the triangle is not drawn.
static bool FillRows(Edge& a, Edge& b, int32_t first, int32_t last, const uint8_t* texture,
                     uint8_t* destination) {
  int64_t y = first;
  while (y <= last) {
    if (y > kLastRow) return false;
    const int16_t row = Low16(int32_t(y));
    if (row < 1 || row > kLastRow) {
      // Kept quirk: the span goes out as the row's low word, so a row cut to
      // 16 bits can wrap back onto the screen. On this row and every one up
      // to the next whose word is 1 it draws nothing: step over them.
      const int64_t next = y + uint16_t(1 - row);
      const int64_t stop = std::min<int64_t>(last, kLastRow) + 1;
      const int64_t target = std::min(next, stop);
      StepEdge(a, int32_t(target - y));
      StepEdge(b, int32_t(target - y));
      y = target;
      continue;
    }

    const Edge& left = a.x < b.x ? a : b;
    const Edge& right = a.x < b.x ? b : a;
    int32_t du = 0, dv = 0;
    if (left.x != right.x) {
      const int32_t width = Sub32(right.x, left.x);
      du = Div32(Mul32(Sub32(right.u, left.u), 64), width);
      dv = Div32(Mul32(Sub32(right.v, left.v), 64), width);
    }
    DrawSpan(Low16(left.x >> 6), Low16(right.x >> 6), row, Low16(left.u), Low16(left.v), Low16(du),
             Low16(dv), destination, texture);
    StepEdge(a, 1);
    StepEdge(b, 1);
    ++y;
  }
  return true;
}

void FillTriangle(const TriangleVertex& p1, const TriangleVertex& p2, const TriangleVertex& p3,
                  int texture, uint8_t* destination) {
  const uint8_t* map = TextureList[texture];

  // Corners by row, keeping the given order among equal rows.
  const TriangleVertex* top = &p1;
  const TriangleVertex* middle = &p2;
  const TriangleVertex* bottom = &p3;
  if (p2.y < p1.y) std::swap(top, middle);
  if (p3.y < top->y) {
    bottom = middle;
    middle = top;
    top = &p3;
  } else if (p3.y < middle->y) {
    bottom = middle;
    middle = &p3;
  }

  int32_t top_to_bottom = Sub32(bottom->y, top->y);
  int32_t top_to_middle = Sub32(middle->y, top->y);
  int32_t middle_to_bottom = Sub32(bottom->y, middle->y);
  if (top_to_bottom == 0) top_to_bottom = 1;
  if (top_to_middle == 0) top_to_middle = 1;
  if (middle_to_bottom == 0) middle_to_bottom = 1;

  Edge a = StartEdge(*top, *bottom, top_to_bottom);
  if (top->y == middle->y) {
    Edge b = StartEdge(*middle, *bottom, middle_to_bottom);
    FillRows(a, b, top->y, bottom->y, map, destination);
  } else if (middle->y == bottom->y) {
    Edge b = StartEdge(*top, *middle, top_to_middle);
    FillRows(a, b, top->y, bottom->y, map, destination);
  } else {
    Edge b = StartEdge(*top, *middle, top_to_middle);
    if (!FillRows(a, b, top->y, Sub32(middle->y, 1), map, destination)) return;
    b = StartEdge(*middle, *bottom, middle_to_bottom);
    FillRows(a, b, middle->y, bottom->y, map, destination);
  }
}

// Kept quirk: the texel offset is a 16-bit word that wraps at 64 KB; the
// texture block holds 65535 bytes, so the one offset past its end, 65535,
// reads its last byte instead. Kept quirk: row 0 and column 319 are never
// drawn.
void DrawSpan(int16_t x1, int16_t x2, int16_t y, int16_t u, int16_t v, int16_t du, int16_t dv,
              uint8_t* destination, const uint8_t* texture) {
  if (x1 < 0) {
    const int16_t clipped = int16_t(-x1);
    u = Add16(u, Mul16(clipped, du));
    v = Add16(v, Mul16(clipped, dv));
    x1 = 0;
  }
  if (x1 > kLastColumn) x1 = kLastColumn;
  if (x2 > kLastColumn) x2 = kLastColumn;
  if (x1 >= x2 || y <= 0) return;
  // A row whose word wrapped past the bottom of the frame buffer would land
  // outside it: such a row is not drawn either.
  if (y > kLastRow) return;

  uint8_t* pixel = destination + int32_t(y) * kStride;
  uint16_t tu = uint16_t(u), tv = uint16_t(v);
  const uint16_t step_u = uint16_t(du), step_v = uint16_t(dv);
  for (int x = x1; x < x2; ++x) {
    uint16_t offset = uint16_t((tv >> 6) * kStride + (tu >> 6));
    if (offset == 0xFFFF) offset = 0xFFFE;
    pixel[x] = texture[offset];
    tu = uint16_t(tu + step_u);
    tv = uint16_t(tv + step_v);
  }
}

}  // namespace torus
