// The generated data files: every file in the form the demo reads it, the
// pictures decoded alike by our own reader, outside readers and the demo's
// loaders, the pictures' layout for their scenes, and byte-identical output
// from two generator runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/pc.h"
#include "support/content_data.h"
#include "support/in_scratch_dir.h"

namespace fs = std::filesystem;

using namespace content_data;

namespace {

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
  CurrentDir in_data(DEMO_DATA_DIR);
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
