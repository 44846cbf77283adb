// The light scene: its wave table, the per-pixel lookups with their texel
// 65535 rule, and, through the demo itself, its frames with their phases and
// logo, Esc, and the stops for a missing or short palette or light table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "demo_run.h"
#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "support/scene_frames.h"

namespace fs = std::filesystem;

using namespace light;

namespace {

// The scene's blocks, each a byte longer than the scene takes so that a read
// of the texel that has no storage shows up as the poison value.
class LightFixture : public ::testing::Test {
 protected:
  static constexpr uint8_t kPoison = 250;
  void SetUp() override {
    height_a_.assign(65536, 0);
    height_b_.assign(65536, 0);
    colour_.assign(65536, 0);
    table_.assign(65536, 0);
    wave_.assign(256, 0);
    frame_.assign(64000, 0);
    height_a_[65535] = kPoison;
    colour_[65535] = kPoison;
    LightHeightA = height_a_.data();
    LightHeightB = height_b_.data();
    ColourTexture = colour_.data();
    LightTable = table_.data();
    LightWave = wave_.data();
    LightFrame = frame_.data();
    BuildLightWave();
    WaveStep = DriftA = DriftB = DriftC = 0;
  }
  uint8_t Pixel(int x, int y) const { return frame_[y * 320 + x]; }

  std::vector<uint8_t> height_a_, height_b_, colour_, table_, wave_, frame_;
};

TEST_F(LightFixture, WaveTable) {
  EXPECT_EQ(wave_[0], 64);
  EXPECT_EQ(wave_[64], 128);
  EXPECT_EQ(wave_[128], 64);
  EXPECT_EQ(wave_[192], 0);
  EXPECT_EQ(wave_[65], 128);  // 127.99..., rounded
  EXPECT_EQ(wave_[1], 66);    // 65.57
  for (int i = 1; i < 128; ++i) EXPECT_EQ(wave_[i] + wave_[256 - i], 128) << i;
}

TEST_F(LightFixture, FirstFramePixelReadsHeightAAtRow128Column64) {
  WaveStep = 1;  // the first frame: t = 1, P = Q = R = 0
  height_a_[32832] = 2 * 5 + 1;  // a = 5: the low bit is halved away
  colour_[5 * 256 + 0] = 7;      // k, read at row y + a, column P - j + b
  table_[7 * 256 + 5] = 99;      // colour 7 at light a + b = 5
  ComputeLightFrame();
  EXPECT_EQ(Pixel(0, 0), 99);
}

TEST_F(LightFixture, HeightBIsReadAtTheDisplacedRow) {
  WaveStep = 1;
  DriftA = 10;
  DriftC = 20;
  height_b_[(20 + 0 + 10 - 0 + 0) * 256 + 0] = 2 * 9;  // pixel (0, 0): b = 9, a = 0
  colour_[0 * 256 + 10 + 9] = 3;                       // column P - j + b
  table_[3 * 256 + 9] = 42;
  ComputeLightFrame();
  EXPECT_EQ(Pixel(0, 0), 42);
  EXPECT_EQ(Pixel(1, 0), 0);
}

TEST_F(LightFixture, TexelWithoutStorageReadsTexelZero) {
  // Height A: pixel (0, 65) with t = 0 and Q = 62 lands on row 255, column 255.
  DriftB = 62;
  height_a_[0] = 2 * 3;  // a = 3 for every pixel reading texel 0
  colour_[68 * 256] = 9;
  table_[9 * 256 + 3] = 77;
  ComputeLightFrame();
  EXPECT_EQ(Pixel(0, 65), 77);

  // Colour texture: a = 56 everywhere and P = 255 put pixel (0, 199) on row
  // 255, column 255.
  SetUp();
  std::fill(height_a_.begin(), height_a_.begin() + 65535, uint8_t(2 * 56));
  DriftA = 255;
  colour_[0] = 4;
  table_[4 * 256 + 56] = 55;
  table_[kPoison * 256 + 56] = 1;
  ComputeLightFrame();
  EXPECT_EQ(Pixel(0, 199), 55);
}

// The frame is worked out in passes over whole rows; pixel by pixel, the
// rule reads as below. Random textures, every phase pattern of a few frames.
TEST_F(LightFixture, WholeFrameFollowsThePixelRule) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 134775813u + 1u;
    return uint8_t(seed >> 24);
  };
  for (auto* block : {&height_a_, &height_b_, &colour_, &table_}) {
    for (size_t i = 0; i < 65535; ++i) (*block)[i] = next();
  }
  auto texel = [](const std::vector<uint8_t>& texture, unsigned index) {
    return texture[index == 65535 ? 0 : index];
  };
  const uint8_t phases[][4] = {{1, 0, 0, 0}, {2, 2, 2, 255}, {200, 198, 198, 57}, {0, 17, 99, 3}};
  for (const auto& ph : phases) {
    WaveStep = ph[0];
    DriftA = ph[1];
    DriftB = ph[2];
    DriftC = ph[3];
    ComputeLightFrame();
    const unsigned t = ph[0], p = ph[1], q = ph[2], r = ph[3];
    for (unsigned y = 0; y < 200; ++y) {
      for (unsigned j = 0; j < 320; ++j) {
        const unsigned hi = wave_[(t + 64 - j) % 256];
        const unsigned lo = wave_[j / 2];
        const unsigned a = texel(height_a_, ((hi + q + y) % 256) * 256 + (lo + j - y) % 256) / 2;
        const unsigned b = height_b_[((r + y + p - j + a) % 256) * 256 + j / 2] / 2;
        const unsigned k = texel(colour_, ((y + a) % 256) * 256 + (p - j + b) % 256);
        ASSERT_EQ(Pixel(int(j), int(y)), table_[k * 256 + a + b])
            << "row " << y << " column " << j << " t " << t;
      }
    }
  }
}

// ---- Through the demo ------------------------------------------------------------

DemoRun RunLight(const fs::path& data, const fs::path& log, const ScratchDir& dir,
                 std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--data", data.string(), "--scenes", "light", "--seed", "1",
                                   "--no-setup", "--frame-log", log.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunDemo(args, dir.path);
}

TEST(LightFiles, MissingOrShortPaletteAndTable) {
  struct Case {
    const char* name;
    const char* file;
    intmax_t size;  // -1: removed
    int exit_code;
  };
  const Case cases[] = {
      {"palette_missing", "light.pal", -1, 2},  {"palette_short", "light.pal", 767, 100},
      {"palette_empty", "light.pal", 0, 100},   {"palette_exact", "light.pal", 768, 0},
      {"table_missing", "light.out", -1, 2},    {"table_short", "light.out", 65534, 100},
      {"table_exact", "light.out", 65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir(std::string("light-") + c.name);
    const fs::path data = dir.CopyData();
    if (c.size < 0) {
      fs::remove(data / c.file);
    } else {
      fs::resize_file(data / c.file, uintmax_t(c.size));
    }
    const DemoRun run = RunLight(data, dir.path / "frames.log", dir);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code == 0) continue;
    EXPECT_NE(run.out.find("Runtime error " + std::to_string(c.exit_code)), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
    const auto log = ReadFrameLog(dir.path / "frames.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().mode, 'T');  // left in text mode
  }
}

// CRC-32 of the DAC as the frame log writes it.
std::string DacCrc(const std::string& palette) {
  std::string dac = palette.substr(0, 768);
  for (char& c : dac) c = char(uint8_t(c) & 63);
  return scene_frames::LogCrc(dac);
}

// The pictures the log shows under the light palette, in order, the
// cleared screen it is first set on left out.
std::vector<std::string> LightFramesShown(const fs::path& log) {
  const std::string light_dac = DacCrc(ReadFile(fs::path(DEMO_DATA_DIR) / "light.pal"));
  std::vector<std::string> pictures;
  std::string cleared;
  for (const auto& line : ReadFrameLog(log)) {
    if (line.dac != light_dac) continue;
    if (cleared.empty()) cleared = line.video;
    if (line.video != cleared && (pictures.empty() || pictures.back() != line.video)) {
      pictures.push_back(line.video);
    }
  }
  return pictures;
}

TEST(LightRun, DrawsDurationPlusOneFramesOrOneWithEsc) {
  ScratchDir dir("light-run");
  const DemoRun run = RunLight(DEMO_DATA_DIR, dir.path / "all.log", dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> shown = LightFramesShown(dir.path / "all.log");
  EXPECT_EQ(shown.size(), 241u);
  const DemoRun esc =
      RunLight(DEMO_DATA_DIR, dir.path / "esc.log", dir, {"--hold-esc", "1-100000"});
  EXPECT_EQ(esc.exit_code, 0) << esc.err;
  EXPECT_EQ(LightFramesShown(dir.path / "esc.log").size(), 1u);

  // Frame n as the phases give it, t = n, P = Q = 2 (n - 1), R = 1 - n, with
  // the logo cut from "hsofk.pcx" over it, composed here from the data files.
  std::vector<uint8_t> height_a(65535), height_b(65535), colour(65535), table(65535), wave(256),
      frame(64000), logo(kLogoWidth * kLogoHeight);
  const fs::path data = DEMO_DATA_DIR;
  LoadPcx((data / "hsofk.pcx").c_str(), colour.data(), 65535);
  LightLogo.Bank = logo.data();
  GrabSprite(LightLogo, 0, 0, 0, kLogoWidth, kLogoHeight, colour.data());
  LoadPcx((data / "tex3.pcx").c_str(), colour.data(), 65535);
  LoadPcx((data / "tex1.pcx").c_str(), height_b.data(), 65535);
  LoadPcx((data / "tex2.pcx").c_str(), height_a.data(), 65535);
  const std::string light_out = ReadFile(data / "light.out");
  ASSERT_GE(light_out.size(), 65535u);
  std::copy(light_out.begin(), light_out.begin() + 65535, table.begin());
  LightHeightA = height_a.data();
  LightHeightB = height_b.data();
  ColourTexture = colour.data();
  LightTable = table.data();
  LightWave = wave.data();
  LightFrame = frame.data();
  BuildLightWave();
  SetClipWindow(LightClip, 0, 0, 319, 199);
  for (int n : {1, 2, 3, 128, 200, 241}) {
    if (size_t(n) > shown.size()) break;
    WaveStep = uint8_t(n);
    DriftA = DriftB = uint8_t(2 * (n - 1));
    DriftC = uint8_t(1 - n);
    ComputeLightFrame();
    DrawSprite(LightLogo, LightClip, 0, 0, 0, LightFrame);
    EXPECT_EQ(scene_frames::LogCrc(frame), shown[size_t(n - 1)]) << "frame " << n;
  }
}

}  // namespace
