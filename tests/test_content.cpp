// The generated data files: every file in the form the demo reads it, the
// pictures decoded alike by our own reader, outside readers and the demo's
// loaders, the pictures' layout for their scenes, the tunnel maps, the
// torus, the light table, the music in two players, and byte-identical
// output from two generator runs.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Data(const std::string& name) { return ReadBytes(fs::path(DEMO_DATA_DIR) / name); }

// A PCX decoded the way the demo reads it: YMax at 10, BytesPerLine at 66,
// run-length data from 128 up to the marker at size - 769, then the
// palette.
struct Pcx {
  int width = 0, height = 0;
  Bytes pixels;
  std::array<uint8_t, 768> palette{};  // 8-bit components as stored
  bool marker = false;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  // Brightness of a palette entry, 0..765.
  int Light(int i) const { return palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2]; }
  // Luminance, 0..25500.
  int Luma(int i) const { return 30 * palette[i * 3] + 59 * palette[i * 3 + 1] + 11 * palette[i * 3 + 2]; }
};

Pcx DecodePcx(const Bytes& f) {
  Pcx p;
  if (f.size() < 897) return p;
  p.height = int16_t(f[10] | f[11] << 8) + 1;
  p.width = int16_t(f[66] | f[67] << 8);
  p.pixels.assign(size_t(std::max(0, p.width * p.height)), 0);
  size_t at = 128, end = f.size() - 769;
  size_t out = 0;
  while (out < p.pixels.size() && at < end) {
    uint8_t b = f[at++];
    int count = 1;
    if (b >= 192) {
      count = b & 63;
      if (at >= end) break;
      b = f[at++];
    }
    for (int i = 0; i < count && out < p.pixels.size(); ++i) p.pixels[out++] = b;
  }
  p.marker = f[f.size() - 769] == 12;
  std::memcpy(p.palette.data(), &f[f.size() - 768], 768);
  return p;
}

Pcx LoadData(const std::string& name) { return DecodePcx(Data(name)); }

// Output of a shell command, binary.
Bytes CommandOutput(const std::string& cmd) {
  Bytes out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  ::pclose(p);
  return out;
}

bool HaveCommand(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

Bytes ToRgb(const Pcx& p) {
  Bytes rgb;
  rgb.reserve(p.pixels.size() * 3);
  for (uint8_t v : p.pixels) rgb.insert(rgb.end(), {p.palette[v * 3], p.palette[v * 3 + 1], p.palette[v * 3 + 2]});
  return rgb;
}

struct PictureShape {
  const char* name;
  int width, min_height;
};
const PictureShape kPictures[] = {
    {"pullot1.pcx", 320, 200}, {"pullot2.pcx", 320, 200}, {"pullot3.pcx", 320, 200}, {"tamr.pcx", 320, 200},
    {"dqmorva1.pcx", 320, 200}, {"dqmorva2.pcx", 320, 200}, {"maski.pcx", 320, 200}, {"texti2.pcx", 320, 102},
    {"vegs.pcx", 256, 256},    {"texti.pcx", 320, 30},     {"bleh.pcx", 256, 256},    {"donutenv.pcx", 320, 200},
    {"donutpoh.pcx", 320, 200}, {"hsofk.pcx", 320, 55},    {"tex1.pcx", 256, 256},    {"tex2.pcx", 256, 256},
    {"tex3.pcx", 256, 256},    {"greet.pcx", 320, 200},
};

fs::path ContentGen() { return fs::path(DEMO_BINARY).parent_path() / "tools" / "contentgen"; }

}  // namespace

TEST(ContentFiles, EveryFileIsThereInItsForm) {
  for (const auto& pic : kPictures) {
    SCOPED_TRACE(pic.name);
    Bytes f = Data(pic.name);
    ASSERT_GE(f.size(), 897u);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    Pcx p = DecodePcx(f);
    EXPECT_TRUE(p.marker);
    EXPECT_EQ(p.width, pic.width);
    EXPECT_GE(p.height, pic.min_height);
    if (pic.width == 256) {
      EXPECT_EQ(p.height, 256);
    }
    if (pic.min_height == 200) {
      EXPECT_EQ(p.height, 200);
    }
    // The whole-image loader holds at most two blocks of 64001 bytes.
    EXPECT_LE(f.size() - 896, 128002u);
  }
  const std::map<std::string, size_t> raw = {{"tunnel01.raw", 196605}, {"tunnel02.raw", 196605},
                                             {"light.pal", 768},       {"light.out", 65535}};
  for (const auto& [name, size] : raw) EXPECT_EQ(Data(name).size(), size) << name;
  EXPECT_GT(Data("toruss.psv").size(), 8u);
  EXPECT_GT(Data("tamrisko.s3m").size(), 96u);
}

TEST(ContentPictures, OurDecoderOutsideReadersAndTheDemosLoadersAgree) {
  // ImageMagick by Debian's own name for it, so no other "convert" is taken.
  const bool have_ffmpeg = HaveCommand("ffmpeg"), have_magick = HaveCommand("convert-im6.q16");
  if (!have_ffmpeg) GTEST_SKIP() << "ffmpeg is not installed";
  fs::path old = fs::current_path();
  fs::current_path(DEMO_DATA_DIR);
  for (const auto& pic : kPictures) {
    SCOPED_TRACE(pic.name);
    Pcx p = LoadData(pic.name);
    Bytes mine = ToRgb(p);
    Bytes ff = CommandOutput(std::string("ffmpeg -v error -i ") + pic.name + " -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(ff, mine);
    if (have_magick) {
      Bytes im = CommandOutput(std::string("convert-im6.q16 ") + pic.name + " -depth 8 rgb:-");
      EXPECT_EQ(im, mine);
    }
    // The demo's loaders: pixels at stride BytesPerLine and the palette in
    // display units.
    Bytes target(65535, 0xEE);
    LoadPcx(pic.name, target.data(), uint32_t(target.size()));
    size_t n = std::min(p.pixels.size(), target.size());
    EXPECT_EQ(0, std::memcmp(target.data(), p.pixels.data(), n));
    Bytes streamed(65536, 0xEE);
    ReadPcx(pic.name, streamed.data(), uint32_t(streamed.size()));
    EXPECT_EQ(0, std::memcmp(streamed.data(), p.pixels.data(), std::min(p.pixels.size(), streamed.size())));
    LoadPcxPalette(pic.name);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(Pc.dac[i], p.palette[i] / 4) << "entry " << i / 3;
  }
  fs::current_path(old);
}

TEST(ContentPictures, TexturesTileSeamlessly) {
  // Across the wrap the step between neighbours is no larger than inside.
  for (const char* name : {"vegs.pcx", "bleh.pcx", "tex1.pcx", "tex2.pcx", "tex3.pcx"}) {
    SCOPED_TRACE(name);
    Pcx p = LoadData(name);
    auto step = [&](int x0, int y0, int x1, int y1) {
      int a = p.At(x0, y0), b = p.At(x1, y1);
      return std::string(name).rfind("tex", 0) == 0 && std::string(name) != "tex3.pcx" ? std::abs(a - b)
                                                                                    : std::abs(p.Light(a) - p.Light(b));
    };
    // Compared with the step across the middle, where a pattern laid on a
    // grid of powers of two has the same phase as at the wrap, and with the
    // average step between any two neighbours, so a seam stands out however
    // busy the texture is.
    double wrap = 0, middle = 0, average = 0;
    for (int i = 0; i < 256; ++i) {
      wrap += step(255, i, 0, i) + step(i, 255, i, 0);
      middle += step(127, i, 128, i) + step(i, 127, i, 128);
      for (int k = 0; k < 255; ++k) average += step(k, i, k + 1, i) + step(i, k, i, k + 1);
    }
    average /= 255;
    EXPECT_LE(wrap, std::max(middle * 1.6, average * 2.5) + 256);
  }
}

TEST(ContentPictures, TitlePicturesSuitTheirDissolveAndReveal) {
  Pcx second = LoadData("pullot2.pcx"), third = LoadData("pullot3.pcx"), title = LoadData("tamr.pcx");
  // The third picture's palette goes on the display while the second is
  // shown: they share one palette, and differ where the bands dissolve.
  EXPECT_EQ(second.palette, third.palette);
  int differ = 0;
  for (int y = 86; y < 200; ++y)
    for (int x = 0; x < 320; ++x) differ += second.At(x, y) != third.At(x, y);
  EXPECT_GT(differ, 320 * 114 / 2);
  EXPECT_EQ(0, std::memcmp(&second.pixels[0], &third.pixels[0], 320 * 86));
  // The title grows ring by ring from the centre over colour 0, which is
  // black: the centre disc is drawn and the light falls off ring by ring.
  EXPECT_EQ(title.Light(0), 0);
  const int limits[5] = {1500, 5000, 10500, 20500, 1 << 30};
  std::array<double, 5> luma{}, count{};
  int centre = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      int d = (y - 100) * (y - 100) + (x - 160) * (x - 160);
      int ring = 0;
      while (d >= limits[ring]) ++ring;
      luma[ring] += title.Luma(title.At(x, y));
      ++count[ring];
      if (ring == 0) centre += title.At(x, y) != 0;
    }
  }
  EXPECT_GT(centre, 4000);
  for (int r = 1; r < 5; ++r) EXPECT_LT(luma[r] / count[r], luma[r - 1] / count[r - 1]) << "ring " << r + 1;
}

TEST(ContentPictures, OverlayMaskAndLogosStayInTheirRectangles) {
  Pcx overlay = LoadData("dqmorva2.pcx");
  int blinking = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (overlay.At(x, y) == 0) continue;
      EXPECT_TRUE(y <= 175 && x >= 120) << x << "," << y;
      if (y >= 100 && y <= 175 && x >= 154 && x <= 316) ++blinking;
    }
  }
  EXPECT_GT(blinking, 300);

  Pcx mask = LoadData("maski.pcx");
  size_t on = 0;
  for (uint8_t v : mask.pixels) on += v != 0;
  EXPECT_GT(on, 64000u / 10);
  EXPECT_LT(on, 64000u * 6 / 10);
  // Glow v shows in colour v: black at 0 rising to white by 254.
  EXPECT_EQ(mask.Light(0), 0);
  EXPECT_GE(mask.Light(254), 3 * 252);
  for (int i = 1; i < 255; ++i) EXPECT_GE(mask.Luma(i), mask.Luma(i - 1)) << i;

  struct Box {
    const char* name;
    std::vector<std::array<int, 4>> boxes;  // x, y, w, h
  };
  const Box sheets[] = {
      {"texti2.pcx", {{0, 0, 160, 18}, {0, 21, 160, 18}, {0, 42, 160, 18}, {0, 63, 160, 18}, {0, 84, 160, 18}}},
      {"texti.pcx", {{0, 0, 160, 30}}},
      {"hsofk.pcx", {{0, 0, 160, 55}}},
  };
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.name);
    Pcx p = LoadData(sheet.name);
    std::vector<int> ink(sheet.boxes.size(), 0);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        if (p.At(x, y) == 0) continue;
        bool inside = false;
        for (size_t b = 0; b < sheet.boxes.size(); ++b) {
          const auto& r = sheet.boxes[b];
          if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]) {
            inside = true;
            ++ink[b];
          }
        }
        EXPECT_TRUE(inside) << x << "," << y;
      }
    }
    for (size_t b = 0; b < ink.size(); ++b) {
      int area = sheet.boxes[b][2] * sheet.boxes[b][3];
      EXPECT_GT(ink[b], area / 8) << "box " << b;
    }
  }
}

TEST(ContentPictures, ScenePalettesServeTheirPictures) {
  Pcx env = LoadData("donutenv.pcx"), back = LoadData("donutpoh.pcx");
  EXPECT_EQ(env.palette, back.palette);
  // A lit sphere in columns and rows 0..200: bright at the centre, dark at
  // the rim and outside.
  int centre = env.Light(env.At(100, 100));
  EXPECT_GT(centre, 600);
  for (int a = 0; a < 360; a += 15) {
    double r = a * M_PI / 180;
    int x = int(100 + 98 * std::cos(r)), y = int(100 + 98 * std::sin(r));
    if (y < 0 || y > 199) continue;
    EXPECT_LT(env.Light(env.At(x, y)), centre / 4) << a;
    int xm = int(100 + 50 * std::cos(r)), ym = int(100 + 50 * std::sin(r));
    EXPECT_LT(env.Light(env.At(xm, ym)), centre) << a;
    EXPECT_GT(env.Light(env.At(xm, ym)), env.Light(env.At(x, y))) << a;
  }
  // Captions and logos are drawn in the palette of the texture under them.
  EXPECT_EQ(LoadData("texti2.pcx").palette, LoadData("vegs.pcx").palette);
  EXPECT_EQ(LoadData("texti.pcx").palette, LoadData("bleh.pcx").palette);
  EXPECT_EQ(LoadData("dqmorva2.pcx").palette, LoadData("dqmorva1.pcx").palette);
  Bytes light = Data("light.pal");
  Pcx logo = LoadData("hsofk.pcx");
  for (int i = 0; i < 768; ++i) ASSERT_EQ(light[i], logo.palette[i] / 4) << i;
  // Texels of value 0 in the second tunnel flash with the beat: its
  // texture keeps some, the first tunnel's none.
  size_t zeros_bleh = 0, zeros_vegs = 0;
  for (uint8_t v : LoadData("bleh.pcx").pixels) zeros_bleh += v == 0;
  for (uint8_t v : LoadData("vegs.pcx").pixels) zeros_vegs += v == 0;
  EXPECT_GT(zeros_bleh, 1000u);
  EXPECT_EQ(zeros_vegs, 0u);
}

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

namespace {

struct Openmpt {
  openmpt_module* mod = nullptr;
  explicit Openmpt(const Bytes& file) {
    mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
  }
  ~Openmpt() {
    if (mod) openmpt_module_destroy(mod);
  }
};

// Demo ticks (35 a second from the start of the music) at which each order
// starts.
std::vector<double> OrderStartTicks(openmpt_module* mod) {
  std::vector<double> ticks;
  int orders = openmpt_module_get_num_orders(mod);
  for (int o = 0; o < orders; ++o) ticks.push_back(openmpt_module_set_position_order_row(mod, o, 0) * 35.0);
  openmpt_module_set_position_seconds(mod, 0);
  return ticks;
}

}  // namespace

TEST(ContentMusic, BothPlayersLoadTheModuleAndAgreeOnItsTiming) {
  Bytes file = Data("tamrisko.s3m");
  ASSERT_GE(file.size(), 96u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[44]), 4), "SCRM");
  EXPECT_EQ(file[49], 6);    // speed
  EXPECT_EQ(file[50], 125);  // tempo
  EXPECT_LT(file.size(), 1u << 20);
  Openmpt mpt(file);
  ASSERT_NE(mpt.mod, nullptr);
  EXPECT_GE(openmpt_module_get_num_channels(mpt.mod), 6);
  double mpt_seconds = openmpt_module_get_duration_seconds(mpt.mod);
  EXPECT_GE(mpt_seconds, 90.0);
  std::vector<double> order_ticks = OrderStartTicks(mpt.mod);

  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, file.data(), long(file.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  double xmp_seconds = info.seq_data[0].duration / 1000.0;
  EXPECT_NEAR(xmp_seconds, mpt_seconds, mpt_seconds * 0.01);
  // Play it through libxmp and note the sample frame at which each order
  // begins: the same rows at the same moments.
  ASSERT_EQ(xmp_start_player(ctx, 44100, 0), 0);
  std::vector<double> xmp_ticks;
  long frames = 0;
  int last = -1;
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    if (fi.pos != last) {
      xmp_ticks.push_back(frames / 44100.0 * 35.0);
      last = fi.pos;
    }
    frames += fi.buffer_size / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  ASSERT_EQ(xmp_ticks.size(), order_ticks.size());
  for (size_t i = 0; i < order_ticks.size(); ++i) EXPECT_NEAR(xmp_ticks[i], order_ticks[i], 0.5) << "order " << i;
}

TEST(ContentMusic, SectionsLandOnTheScenesTicks) {
  Openmpt mpt(Data("tamrisko.s3m"));
  ASSERT_NE(mpt.mod, nullptr);
  std::vector<double> starts = OrderStartTicks(mpt.mod);
  const double beat = 35.0 * 0.48;  // four rows
  auto near = [&](double tick) {
    for (double s : starts)
      if (std::abs(s - tick) <= beat) return true;
    return false;
  };
  // The starts of the warp, tunnel one, the mask, tunnel two and the light
  // scene (its first frame).
  for (double tick : {740.0, 1075.0, 1325.0, 1635.0, 2148.0}) EXPECT_TRUE(near(tick)) << tick;
  // The torus waits for a row below 4: a pattern starts within a second
  // after the driver gets there.
  bool torus = false;
  for (double s : starts) torus |= s >= 1887 && s <= 1887 + 35;
  EXPECT_TRUE(torus);
  // Rows 0, 16, 32 and 48 of every pattern carry a kick (the second
  // tunnel flashes on them), as far as the pattern plays.
  int samples = openmpt_module_get_num_samples(mpt.mod);
  std::vector<bool> is_kick(samples + 1, false);
  for (int i = 0; i < samples; ++i) {
    const char* n = openmpt_module_get_sample_name(mpt.mod, i);
    std::string name = n ? n : "";
    is_kick[i + 1] = name == "Kick" || name == "Boom";
    openmpt_free_string(n);
  }
  int channels = openmpt_module_get_num_channels(mpt.mod);
  for (int p = 0; p < openmpt_module_get_num_patterns(mpt.mod); ++p) {
    int length = 64;
    for (int r = 0; r < 64 && length == 64; ++r) {
      for (int c = 0; c < channels; ++c) {
        // A pattern break (C) ends the pattern after its row.
        const char* cell = openmpt_module_format_pattern_row_channel_command(mpt.mod, p, r, c, OPENMPT_MODULE_COMMAND_EFFECT);
        if (cell && cell[0] == 'C') length = r + 1;
        openmpt_free_string(cell);
      }
    }
    for (int r = 0; r < length; r += 16) {
      bool kick = false;
      for (int c = 0; c < channels; ++c) {
        int ins = openmpt_module_get_pattern_row_channel_command(mpt.mod, p, r, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
        if (ins > 0 && ins <= samples && is_kick[ins]) kick = true;
      }
      EXPECT_TRUE(kick) << "pattern " << p << " row " << r;
    }
  }
}

TEST(ContentMusic, RenderedSoundIsFullButNeverClips) {
  Openmpt mpt(Data("tamrisko.s3m"));
  ASSERT_NE(mpt.mod, nullptr);
  std::vector<float> buf(2 * 4096);
  double peak = 0, sum = 0;
  size_t n = 0;
  size_t got;
  while ((got = openmpt_module_read_interleaved_float_stereo(mpt.mod, 44100, 4096, buf.data())) > 0) {
    for (size_t i = 0; i < 2 * got; ++i) {
      peak = std::max(peak, double(std::fabs(buf[i])));
      sum += double(buf[i]) * buf[i];
    }
    n += 2 * got;
  }
  double peak_db = 20 * std::log10(peak), rms_db = 10 * std::log10(sum / double(n));
  std::printf("music: %.1f s, peak %.2f dBFS, RMS %.2f dBFS\n", n / 2 / 44100.0, peak_db, rms_db);
  EXPECT_LE(peak_db, -1.0);
  EXPECT_GE(peak_db, -8.0);
  EXPECT_GE(rms_db, -24.0);
}

TEST(ContentGenerator, TwoRunsWriteTheSameBytes) {
  fs::path tool = ContentGen();
  ASSERT_TRUE(fs::exists(tool)) << tool;
  const std::string pid = std::to_string(::getpid());
  fs::path a = fs::temp_directory_path() / fs::path("contentgen-a-").concat(pid);
  fs::path b = fs::temp_directory_path() / fs::path("contentgen-b-").concat(pid);
  auto generate = [&](const fs::path& into) {
    std::string cmd = "'";
    cmd.append(tool.string()).append("' '").append(into.string()).append("'");
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(generate(a), 0);
  ASSERT_EQ(generate(b), 0);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(a)) {
    ++files;
    std::string name = entry.path().filename().string();
    EXPECT_EQ(ReadBytes(entry.path()), ReadBytes(b / name)) << name;
    EXPECT_EQ(ReadBytes(entry.path()), Data(name)) << name << " differs from the build's data";
  }
  EXPECT_EQ(files, 24u);
  // A bad command line is refused.
  std::string bare = "'";
  bare.append(tool.string()).append("' >/dev/null 2>&1");
  EXPECT_NE(std::system(bare.c_str()), 0);
  fs::remove_all(a);
  fs::remove_all(b);
}
