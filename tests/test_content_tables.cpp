// The generated tables: the light scene's table and height maps, the
// tunnel maps and the torus object, each in the shape its scene needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/content_data.h"

using namespace content_data;

TEST(ContentLight, TableTurnsColoursAndLevelsIntoPaletteEntries) {
  Bytes pal = Data("light.pal"), table = Data("light.out");
  ASSERT_EQ(pal.size(), 768u);
  ASSERT_EQ(table.size(), 65535u);
  for (uint8_t c : pal) ASSERT_LE(c, 63);
  auto light = [&](int i) { return pal[i * 3] + pal[i * 3 + 1] + pal[i * 3 + 2]; };
  // The scene's light level is the sum of the two halved heights: the
  // levels the maps can give run from 0 to that of their highest texels.
  int top = 0;
  for (const char* name : {"tex1.pcx", "tex2.pcx"}) {
    Pcx h = LoadData(name);
    top += *std::max_element(h.pixels.begin(), h.pixels.end()) / 2;
  }
  for (int k = 0; k < 256; ++k) {
    SCOPED_TRACE(k);
    for (int s = 1; s < 255; ++s) ASSERT_GE(light(table[k * 256 + s]), light(table[k * 256 + s - 1])) << s;
    // Those levels go from a dark tone to a white glint, through many
    // steps of the ramp.
    EXPECT_LT(light(table[k * 256]), 80);
    EXPECT_GE(light(table[k * 256 + top]), 180);
    std::set<int> steps(table.begin() + k * 256, table.begin() + k * 256 + top + 1);
    EXPECT_GE(steps.size(), 60u);
  }
}

TEST(ContentLight, HeightMapsAreGentleSwells) {
  // The scene halves a height before it shifts the colour texture by it:
  // between neighbouring texels that shift changes by half a texel at most,
  // so the colour texture never folds over itself.
  for (const char* name : {"tex1.pcx", "tex2.pcx"}) {
    SCOPED_TRACE(name);
    Pcx h = LoadData(name);
    int lo = *std::min_element(h.pixels.begin(), h.pixels.end());
    int hi = *std::max_element(h.pixels.begin(), h.pixels.end());
    EXPECT_GE(hi - lo, 60);
    EXPECT_LE(hi - lo, 100);
    double steepest = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        for (auto [nx, ny] : {std::pair{(x + 2) % 256, y}, std::pair{x, (y + 2) % 256}})
          steepest = std::max(steepest, std::abs(h.At(nx, ny) / 2.0 - h.At(x, y) / 2.0) / 2.0);
      }
    }
    EXPECT_LE(steepest, 0.5);
  }
  // The colour texture's tone is soft: no outlines, no sudden steps.
  Pcx colours = LoadData("tex3.pcx");
  int jump = 0;
  for (int y = 0; y < 256; ++y)
    for (int x = 1; x < 256; ++x) jump = std::max(jump, std::abs(colours.At(x, y) - colours.At(x - 1, y)));
  EXPECT_LE(jump, 8);
}

TEST(ContentTunnels, MapsGoRoundTheAxisAndIntoTheDistance) {
  for (const char* name : {"tunnel01.raw", "tunnel02.raw"}) {
    SCOPED_TRACE(name);
    Bytes m = Data(name);
    ASSERT_EQ(m.size(), 3u * 65535);
    const uint8_t* column = m.data();
    const uint8_t* row = m.data() + 65535;
    // Once round a circle about the centre the angle runs through 0..255 in
    // one direction, wrapping once.
    int wraps = 0, steps_forward = 0;
    int prev = -1;
    for (int a = 0; a <= 360; a += 2) {
      double t = a * M_PI / 180;
      int x = int(std::lround(166 + 70 * std::cos(t))), y = int(std::lround(97 + 55 * std::sin(t)));
      int v = column[y * 320 + x];
      if (prev >= 0) {
        int d = (v - prev + 256) % 256;
        if (d < 128) ++steps_forward;
        if (v < prev && prev - v > 128) ++wraps;
      }
      prev = v;
    }
    EXPECT_GE(steps_forward, 175);
    EXPECT_GE(wraps, 1);
    EXPECT_LE(wraps, 3);
    // Depth is a constant over the distance from the axis: it falls, never
    // rises, along a line out towards the edge of the screen.
    for (int x = 231; x < 319; ++x) EXPECT_LE(row[97 * 320 + x], row[97 * 320 + x - 1]) << x;
    EXPECT_GT(row[97 * 320 + 230], row[97 * 320 + 318] + 10);
  }
  EXPECT_NE(Data("tunnel01.raw"), Data("tunnel02.raw"));
}

namespace {

struct Torus {
  int nv = 0, nf = 0, marker = 0;
  std::vector<std::array<int, 3>> v, f;
};

Torus ReadTorus() {
  Bytes b = Data("toruss.psv");
  size_t at = 0;
  auto word = [&]() {
    int w = at + 1 < b.size() ? b[at] | b[at + 1] << 8 : 0;
    at += 2;
    return w;
  };
  Torus t;
  word();
  t.nv = int16_t(word());
  t.nf = int16_t(word());
  for (int i = 0; i < t.nv; ++i) {
    int x = int16_t(word()), y = int16_t(word()), z = int16_t(word());
    t.v.push_back({x, y, z});
  }
  t.marker = word();
  for (int i = 0; i < t.nf; ++i) {
    int a = word(), bb = word(), c = word();
    t.f.push_back({a, bb, c});
  }
  EXPECT_EQ(at, b.size());
  return t;
}

}  // namespace

TEST(ContentTorus, ClosedTorusWoundOutwardsAtTheRightSize) {
  Torus t = ReadTorus();
  ASSERT_GT(t.nv, 0);
  EXPECT_LE(t.nv, 2500);
  EXPECT_LE(t.nf, 2500);
  EXPECT_EQ(t.marker, 0xABCD);
  // Every edge is shared by exactly two faces, in opposite directions: a
  // closed surface with one winding.
  std::map<std::pair<int, int>, int> edges;
  for (const auto& f : t.f) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(f[k], 1);
      ASSERT_LE(f[k], t.nv);
      ++edges[{f[k], f[(k + 1) % 3]}];
    }
  }
  for (const auto& [e, n] : edges) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(edges.count({e.second, e.first}), 1u);
  }
  // (B - A) x (C - A) points away from the tube's core circle.
  double ring = 0;
  for (const auto& v : t.v) ring += std::hypot(v[0], v[1]);
  ring /= t.nv;
  for (const auto& f : t.f) {
    const auto &a = t.v[f[0] - 1], &b = t.v[f[1] - 1], &c = t.v[f[2] - 1];
    double e1[3] = {double(b[0] - a[0]), double(b[1] - a[1]), double(b[2] - a[2])};
    double e2[3] = {double(c[0] - a[0]), double(c[1] - a[1]), double(c[2] - a[2])};
    double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double m[3] = {(a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, (a[2] + b[2] + c[2]) / 3.0};
    double r = std::hypot(m[0], m[1]);
    double core[3] = {m[0] / r * ring, m[1] / r * ring, 0};
    double out = n[0] * (m[0] - core[0]) + n[1] * (m[1] - core[1]) + n[2] * (m[2] - core[2]);
    EXPECT_GT(out, 0);
  }
  // Seen face-on from the scene's middle distance (D = -500, scale 256 / D)
  // it fills about half the screen height, and the faces that pass the
  // renderer's facing test are the ones turned to the viewer.
  int top = 1 << 20, bottom = -(1 << 20);
  std::vector<std::array<int, 2>> screen;
  for (const auto& v : t.v) {
    int d = v[2] - 500;
    screen.push_back({v[0] * 256 / d + 160, v[1] * 256 / d + 100});
    top = std::min(top, screen.back()[1]);
    bottom = std::max(bottom, screen.back()[1]);
  }
  EXPECT_GE(bottom - top, 85);
  EXPECT_LE(bottom - top, 125);
  int drawn = 0, agree = 0;
  for (const auto& f : t.f) {
    const auto &a = screen[f[0] - 1], &b = screen[f[1] - 1], &c = screen[f[2] - 1];
    long w = long(a[1] - c[1]) * (b[0] - a[0]) - long(a[0] - c[0]) * (b[1] - a[1]);
    // The viewer sits on the side of growing Z.
    const auto &va = t.v[f[0] - 1], &vb = t.v[f[1] - 1], &vc = t.v[f[2] - 1];
    double nz = double(vb[0] - va[0]) * (vc[1] - va[1]) - double(vb[1] - va[1]) * (vc[0] - va[0]);
    drawn += w < 0;
    agree += w == 0 || std::abs(nz) < 1 || (w < 0) == (nz > 0);
  }
  EXPECT_GT(drawn, t.nf / 3);
  EXPECT_LT(drawn, t.nf * 2 / 3);
  EXPECT_GT(agree, t.nf * 95 / 100);
}
