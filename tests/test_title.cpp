// The title scene's tables, band dissolve, fades and ring reveal, run against
// a small host whose every Idle() is one tick and whose Pace() can be watched;
// then the whole scene in the demo under the virtual clock, frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "demo_run.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "scenes/title.h"
#include "support/pcx_fixture.h"
#include "support/scene_frames.h"
#include "support/test_host.h"

using namespace title;

namespace {

using test_host::OnPace;
using test_host::OnWait;
using test_host::PaceCalls;

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameCount = 0;
    buffer_a_.assign(kTitleBufferBytes, 0);
    buffer_b_.assign(kTitleBufferBytes, 0);
    table_.assign(kDissolveTableBytes, 0);
    TitleBufferA = buffer_a_.data();
    TitleBufferB = buffer_b_.data();
    DissolveTable = table_.data();
    std::memset(VideoMemory, 0, 65536);
  }
  void TearDown() override {
    TitleBufferA = TitleBufferB = DissolveTable = nullptr;
  }

  std::vector<uint8_t> buffer_a_, buffer_b_, table_;
  test_host::Active host_;
};

// ---- The dissolve table ------------------------------------------------------

TEST_F(TitleTest, DegreesRoundHalvesToEven) {
  const int16_t first[13] = {0, 11, 22, 34, 45, 56, 68, 79, 90, 101, 112, 124, 135};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(DissolveDegrees(i), first[i]) << "i = " << i;
  EXPECT_EQ(DissolveDegrees(14), 158);  // 157.5
  EXPECT_EQ(DissolveDegrees(18), 202);  // 202.5
  EXPECT_EQ(DissolveDegrees(32), 360);
  EXPECT_EQ(DissolveDegrees(63), 709);  // 708.75
}

TEST_F(TitleTest, DissolveTableRangeEntriesAndPeriod) {
  BuildDissolveTable();
  int low = 255, high = 0;
  for (int cell = 0; cell < 4096; ++cell) {
    low = std::min<int>(low, DissolveTable[cell]);
    high = std::max<int>(high, DissolveTable[cell]);
  }
  EXPECT_EQ(low, 2);     // cos 180 + sin 270, at (16, 24)
  EXPECT_EQ(high, 254);  // cos 0 + sin 90, at (0, 8)
  // Row angle through the cosine, column angle through the sine.
  struct Entry {
    int i, j, value;
  };
  const Entry entries[] = {{0, 0, 191}, {1, 0, 190}, {0, 1, 203}, {16, 24, 2},
                           {0, 8, 254}, {8, 0, 128}, {16, 0, 65}, {8, 8, 191}};
  for (const Entry& e : entries) {
    EXPECT_EQ(DissolveTable[e.i * 64 + e.j], e.value) << "(" << e.i << ", " << e.j << ")";
  }
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      uint8_t v = DissolveTable[i * 64 + j];
      ASSERT_EQ(DissolveTable[(i + 32) * 64 + j], v) << i << ", " << j;
      ASSERT_EQ(DissolveTable[i * 64 + j + 32], v) << i << ", " << j;
      ASSERT_EQ(DissolveTable[(i + 32) * 64 + j + 32], v) << i << ", " << j;
    }
  }
}

// ---- The band dissolve -------------------------------------------------------

// After the k-th Pace every band pixel whose table entry (laid from the band's
// own corner) is at most 8k - 1 is on the screen and no other pixel has moved.
TEST_F(TitleTest, RevealBandCopiesInTableOrderAndPacesEveryEighthLevel) {
  BuildDissolveTable();
  for (uint32_t p = 0; p < kTitleBufferBytes; ++p) TitleBufferB[p] = uint8_t(p % 251 + 1);
  struct Band {
    uint16_t first, last;
  };
  const Band bands[] = {{0, 79}, {80, 159}, {240, 319}, {37, 37}, {0, 319}, {300, 500}};
  for (const Band& band : bands) {
    SCOPED_TRACE(testing::Message() << "band " << band.first << ".." << band.last);
    std::memset(VideoMemory, 0, 65536);
    PaceCalls = 0;
    int last = std::min<int>(band.last, 319);
    bool all_good = true;
    OnPace = [&] {
      int top_level = PaceCalls * 8 - 1;
      for (int p = 0; p < 65536 && all_good; ++p) {
        int x = p % 320, y = p / 320;
        bool in_band = y >= 86 && y < 200 && x >= band.first && x <= last;
        bool shown =
            in_band && DissolveTable[((y - 86) % 64) * 64 + (x - band.first) % 64] <= top_level;
        uint8_t want = shown ? TitleBufferB[p] : 0;
        if (VideoMemory[p] != want) {
          ADD_FAILURE() << "pace " << PaceCalls << ", pixel (" << x << ", " << y << ")";
          all_good = false;
        }
      }
    };
    RevealBand(band.first, band.last);
    EXPECT_EQ(PaceCalls, 32);
    EXPECT_TRUE(all_good);
  }
}

TEST_F(TitleTest, RevealBandWithFirstPastLastDoesNothing) {
  BuildDissolveTable();
  std::memset(TitleBufferB, 9, kTitleBufferBytes);
  RevealBand(80, 79);
  RevealBand(319, 0);
  for (int p = 0; p < 65536; ++p) ASSERT_EQ(VideoMemory[p], 0) << p;
  EXPECT_EQ(PaceCalls, 0);
}

// ---- Fades -------------------------------------------------------------------

// Each step waits for the next tick and then writes level * component / 64.
TEST_F(TitleTest, FadesStepOneLevelPerTick) {
  for (int i = 0; i < 256; ++i) {
    TitlePalette[i][0] = 63;
    TitlePalette[i][1] = uint8_t(i % 64);
    TitlePalette[i][2] = 1;
  }
  struct Case {
    void (*fade)();
    int first_level, step;
  };
  const Case cases[] = {{TitleFadeOut, 63, -1}, {TitleFadeIn, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step < 0 ? "fade out" : "fade in");
    for (int i = 0; i < 256; ++i) SetColor(int16_t(i), 5, 5, 5);
    int32_t start = FrameCount;
    std::vector<std::array<uint8_t, 3>> seen;  // entry 200 as each tick begins
    OnWait = [&] {
      std::array<uint8_t, 3> rgb;
      GetColor(200, rgb[0], rgb[1], rgb[2]);
      seen.push_back(rgb);
    };
    c.fade();
    EXPECT_EQ(FrameCount - start, 64);
    ASSERT_EQ(seen.size(), 64u);
    EXPECT_EQ(seen[0], (std::array<uint8_t, 3>{5, 5, 5}));  // nothing before the first tick
    for (int s = 1; s < 64; ++s) {
      int level = c.first_level + c.step * (s - 1);
      std::array<uint8_t, 3> want = {uint8_t(level * 63 / 64), uint8_t(level * 8 / 64),
                                     uint8_t(level / 64)};
      EXPECT_EQ(seen[s], want) << "after step " << s;
    }
    OnWait = nullptr;
  }
  // The fade in ends at 63/64: 63 becomes 62 and 1 becomes 0; the fade out at 0.
  uint8_t r, g, b;
  GetColor(255, r, g, b);
  EXPECT_EQ(r, 62);
  EXPECT_EQ(g, 62);
  EXPECT_EQ(b, 0);
  TitleFadeOut();
  for (int i = 0; i < 256; ++i) {
    GetColor(int16_t(i), r, g, b);
    ASSERT_EQ(r | g | b, 0) << "entry " << i;
  }
}

// ---- Rings ---------------------------------------------------------------------

TEST_F(TitleTest, RingNumbersByDistance) {
  struct Case {
    int32_t d;
    uint8_t ring;
  };
  const Case cases[] = {{0, 1},     {1499, 1},  {1500, 2},  {4999, 2},  {5000, 3},
                        {10499, 3}, {10500, 4}, {20499, 4}, {20500, 5}, {35600, 5}};
  for (const Case& c : cases) EXPECT_EQ(RingNumber(c.d), c.ring) << "d = " << c.d;

  BuildRingMap();
  struct Pixel {
    int x, y;
    uint8_t ring;
  };
  const Pixel pixels[] = {{160, 100, 1}, {198, 100, 1}, {199, 100, 2}, {160, 30, 2},
                          {0, 0, 5},     {319, 199, 5}, {160, 0, 3},   {0, 100, 5}};
  for (const Pixel& p : pixels) {
    EXPECT_EQ(TitleBufferB[p.y * 320 + p.x], p.ring) << "(" << p.x << ", " << p.y << ")";
  }
}

TEST_F(TitleTest, RingRevealShowsRingKAfter18KTicks) {
  BuildRingMap();
  for (int p = 0; p < 64000; ++p) TitleBufferA[p] = uint8_t(p % 7 + 1);
  TitleBufferA[64000] = 0x55;  // past the picture: never copied
  int32_t start = FrameCount;
  int shown_at[6] = {-1, -1, -1, -1, -1, -1};
  auto look = [&] {
    for (int p = 0; p < 64000; ++p) {
      uint8_t ring = TitleBufferB[p];
      if (VideoMemory[p] != 0 && shown_at[ring] < 0) shown_at[ring] = FrameCount - start;
    }
  };
  OnWait = look;
  RingReveal();
  look();
  for (int ring = 1; ring <= 5; ++ring) EXPECT_EQ(shown_at[ring], 18 * ring) << "ring " << ring;
  EXPECT_EQ(std::memcmp(VideoMemory, TitleBufferA, 64000), 0);
  EXPECT_EQ(VideoMemory[64000], 0);
}

// ---- The whole scene, frame by frame -------------------------------------------

using Picture = std::vector<uint8_t>;  // 64000 pixels
using scene_frames::Changes;
using scene_frames::KeyedPalette;
using scene_frames::Span;
using Frame = FrameLogLine;

void WritePcx(const std::filesystem::path& path, const Picture& pixels, const pcx_fixture::Palette& palette) {
  pcx_fixture::Write(path, pcx_fixture::Picture(320, 200, pixels, palette));
}

Picture MakePicture(uint8_t (*pixel)(int x, int y)) {
  Picture p(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) p[y * 320 + x] = pixel(x, y);
  return p;
}

std::string Crc(const Picture& p) { return scene_frames::LogCrc(p.data(), 64000); }
std::string DacCrc(int palette_key) { return scene_frames::DacCrc(KeyedPalette(palette_key)); }

class TitleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = scene_frames::FixtureData(dir_.path);
    first_ = MakePicture([](int x, int y) { return uint8_t((x + 2 * y) % 190 + 1); });
    second_ = MakePicture([](int x, int y) { return uint8_t((3 * x + y) % 200 + 5); });
    third_ = second_;
    for (auto& v : third_) v = uint8_t(v + 1);  // differs from the second everywhere
    title_ = MakePicture([](int x, int y) { return uint8_t((x ^ y) % 250 + 1); });
    WritePcx(data_ / "pullot1.pcx", first_, KeyedPalette(1));
    WritePcx(data_ / "pullot2.pcx", second_, KeyedPalette(2));
    WritePcx(data_ / "pullot3.pcx", third_, KeyedPalette(3));
    WritePcx(data_ / "tamr.pcx", title_, KeyedPalette(4));
    WritePcx(data_ / "greet.pcx", first_, KeyedPalette(5));
  }

  std::vector<Frame> Run(std::vector<std::string> extra) {
    DemoRun run;
    auto frames = RunSceneFrames("title", data_, dir_.path, extra, run);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_GT(frames.size(), 1600u);
    return frames;
  }

  ScratchDir dir_{"title-run"};
  std::filesystem::path data_;
  Picture first_, second_, third_, title_;
  const Picture black_ = Picture(64000, 0);
  const std::string black_dac_ = scene_frames::LogCrc(Picture(768, 0));
};

// The first graphics frame is R 64 with FrameCount 0, and FrameCount n is
// first counted at R 63 + 2n; every step below follows from that.
TEST_F(TitleRun, EveryStepAtItsFrame) {
  auto f = Run({});
  ASSERT_EQ(f[63].video.size(), 8u);
  ASSERT_EQ(f[64].frame_count, 0);
  // The first picture at once with its palette, held 1500 ms (105 frames),
  // then faded out one level per tick from R 170.
  EXPECT_EQ(f[64].video, Crc(first_));
  EXPECT_EQ(f[64].dac, DacCrc(1));
  EXPECT_EQ(Changes(f, 65, 295, false), std::set<long>{});
  EXPECT_EQ(*Changes(f, 65, 295, true).begin(), 170);
  EXPECT_EQ(f[295].dac, black_dac_);
  // The second picture on a black DAC, faded in; the third picture's palette
  // replaces the last fade level at once.
  EXPECT_EQ(f[296].video, Crc(second_));
  EXPECT_EQ(f[297].dac, black_dac_);
  EXPECT_NE(f[302].dac, black_dac_);
  EXPECT_EQ(f[424].dac, DacCrc(3));
  EXPECT_EQ(Changes(f, 425, 921, true), std::set<long>{});
  // Four bands, each shown over 32 frames from its tick: 280, 346, 379, 412.
  std::set<long> bands;
  for (long start : {624, 756, 822, 888}) bands.merge(Span(start, start + 31));
  bands.insert(1048);  // the screen cleared for the title picture
  EXPECT_EQ(Changes(f, 297, 1100, false), bands);
  EXPECT_EQ(f[624].frame_count, 280);
  EXPECT_EQ(f[888].frame_count, 412);
  Picture dissolved = second_;
  std::memcpy(dissolved.data() + 86 * 320, third_.data() + 86 * 320, 114 * 320);
  EXPECT_EQ(f[919].video, Crc(dissolved));
  // The fade of the second picture's palette, then the title's at full
  // strength over colour 0; the rings 18 ticks apart from tick 520.
  EXPECT_EQ(*Changes(f, 920, 1047, true).begin(), 922);
  EXPECT_EQ(f[1048].video, Crc(black_));
  EXPECT_EQ(f[1048].dac, DacCrc(4));
  EXPECT_EQ(Changes(f, 1049, 1501, false), (std::set<long>{1140, 1176, 1212, 1248, 1284}));
  EXPECT_EQ(f[1284].video, Crc(title_));
  EXPECT_EQ(f[1140].frame_count, 538);
  // Held 45 ticks, faded out from R 1376; the driver clears the screen after.
  EXPECT_EQ(Changes(f, 1049, 1375, true), std::set<long>{});
  EXPECT_EQ(*Changes(f, 1376, 1502, true).begin(), 1376);
  EXPECT_EQ(f[1501].dac, black_dac_);
  EXPECT_EQ(f[1501].video, Crc(title_));
  EXPECT_EQ(f[1502].video, Crc(black_));
}

// Unpaced, each band lands within one frame and the steps after it move up;
// the ticks of the rings are fixed and stay where they were.
TEST_F(TitleRun, UnpacedBandsLandAtOnce) {
  auto f = Run({"--pace", "none"});
  EXPECT_EQ(Changes(f, 297, 1100, false), (std::set<long>{624, 756, 822, 888, 1016}));
  EXPECT_EQ(f[888].video, f[919].video);
  EXPECT_EQ(*Changes(f, 889, 1015, true).begin(), 890);
  EXPECT_EQ(f[1016].dac, DacCrc(4));
  EXPECT_EQ(Changes(f, 1017, 1501, false), (std::set<long>{1140, 1176, 1212, 1248, 1284}));
  EXPECT_EQ(f[1502].video, Crc(black_));
}

}  // namespace
