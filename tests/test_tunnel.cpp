// The tunnel machinery (map reader, warp, painter, dimmer, shift tables) and
// both tunnel scenes run frame by frame on fixture data under a test clock.
#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo_run.h"
#include "gfx/gfx.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "s3m_fixture.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "scenes/tunnel_one.h"
#include "scenes/tunnel_two.h"
#include "sound/sound.h"
#include "support/pcx_fixture.h"
#include "support/test_host.h"

namespace fs = std::filesystem;

using namespace tunnel;
using namespace tunnel_one;
using namespace tunnel_two;

namespace {

// ---- Fixtures -------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;
using Dac = std::array<uint8_t, 768>;

uint32_t fixture_seed = 1;
uint8_t NextByte() {
  fixture_seed = fixture_seed * 1103515245u + 12345u;
  return uint8_t(fixture_seed >> 16);
}
Bytes RandomBytes(size_t count) {
  Bytes b(count);
  for (auto& v : b) v = NextByte();
  return b;
}

// An 8-bit run-length PCX: every byte of 192 or more goes out as a run of one.
Bytes MakePcx(int width, int height, const Bytes& pixels, const Dac& palette_8bit) {
  return pcx_fixture::Picture(width, height, pixels, palette_8bit);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A scratch directory that is the current directory while the object lives.
struct WorkDir {
  fs::path path;
  fs::path previous;
  WorkDir() {
    std::string tmpl = (fs::temp_directory_path() / "tunnel-XXXXXX").string();
    path = mkdtemp(tmpl.data());
    previous = fs::current_path();
    fs::current_path(path);
  }
  ~WorkDir() {
    fs::current_path(previous);
    fs::remove_all(path);
  }
};

// Palette whose 6-bit values span 0..63, with several full components.
Dac FixturePalette6() {
  Dac p;
  for (int i = 0; i < 256; ++i) {
    p[i * 3] = uint8_t(i & 63);
    p[i * 3 + 1] = uint8_t(63 - (i & 63));
    p[i * 3 + 2] = uint8_t(i < 128 ? 63 : i / 4);
  }
  return p;
}
Dac To8Bit(const Dac& p6) {
  Dac p8;
  for (int i = 0; i < 768; ++i) p8[i] = uint8_t(p6[i] * 4 + (i % 3));  // low bits dropped by /4
  return p8;
}

Dac ReadDac() {
  Dac d;
  for (int i = 0; i < 256; ++i) GetColor(int16_t(i), d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
  return d;
}
void WriteDac(const Dac& d) {
  for (int i = 0; i < 256; ++i) SetColor(int16_t(i), d[i * 3], d[i * 3 + 1], d[i * 3 + 2]);
}

// The dimmer as stated: level/64 of what is on the display, truncated.
void ModelDim(Dac& d, int level) {
  for (auto& c : d) c = uint8_t(uint16_t(c * level) / 64);
}

// "" when equal, else where the first difference is: keeps failures short.
template <typename A, typename B>
std::string FirstDifference(const A& got, const B& want, int width) {
  if (got.size() != want.size())
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return "at (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
             "): " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    }
  }
  return "";
}

// ---- Literal models of the warp and the painter -----------------------------------

void ModelWarp(uint8_t* d, const uint8_t* s, const uint16_t* ct, const uint16_t* rt, int p, int q) {
  for (int r = 0; r < 256; ++r) {
    for (int k = 0; k < 256; ++k) {
      int su = ((ct[(p - r) & 255] >> 8) - k) & 255;
      int sv = ((rt[(q - k) & 255] >> 8) - r) & 255;
      int so = sv * 256 + su, dof = r * 256 + k;
      if (so == 65535) so = 65534;
      if (dof == 65535) dof = 65534;
      d[dof] = s[so];
    }
  }
}

void ModelRender(uint8_t* f, const uint8_t* t, const uint8_t* cp, const uint8_t* rp,
                 int32_t scroll) {
  for (int y = 1; y <= 199; ++y) {
    for (int x = 0; x <= 318; ++x) {
      int o = y * 320 + x;
      int texel = ((rp[o] + scroll) & 255) * 256 + cp[o];
      f[o] = t[texel == 65535 ? 65534 : texel];
    }
  }
}

// ---- A test clock: every Idle is one tick, and records what was shown ----------

struct Shown {
  Bytes screen;
  Dac dac;
};
// Slots taken before a scene runs, so that the clock allocates nothing while
// the scene's own memory is counted.
constexpr size_t kMostShown = 320;
std::vector<Shown> shown;
size_t shown_count = 0;

// Records the screen and the DAC at every wait, before the tick.
void RecordShown() {
  if (shown_count < shown.size()) {
    std::memcpy(shown[shown_count].screen.data(), VideoMemory, 64000);
    shown[shown_count].dac = ReadDac();
  }
  ++shown_count;
}

struct TestClock {
  test_host::Active host;
  explicit TestClock(int32_t start_tick) {
    test_host::OnWait = RecordShown;
    FrameCount.store(start_tick);
    shown.assign(kMostShown, Shown{Bytes(64000), {}});
    shown_count = 0;
    KeyboardSet(0);
  }
  ~TestClock() { KeyboardSet(0); }
};

// ---- Scene fixture data ------------------------------------------------------------

struct TunnelData {
  Bytes overlay;  // the 320x200 caption or logo picture
  Bytes texture;  // 256x256, the last texel without storage
  Bytes map;      // the three planes
  Dac palette = FixturePalette6();
};

// Captions (or the logo) have holes of colour 0 and reach column 0; the rows
// between them hold a colour that must never appear.
TunnelData MakeTunnelData(const char* overlay_name, const char* map_name) {
  TunnelData t;
  t.overlay.assign(64000, 250);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 160; ++x) {
      if (y % 21 < 18) t.overlay[y * 320 + x] = (x + y) % 3 == 0 ? 0 : uint8_t(200 + y / 21);
    }
  }
  t.texture = RandomBytes(65536);
  t.map = RandomBytes(kMapFileBytes);
  // One pixel in each map that addresses texel 65535 at the first scroll.
  t.map[50 * 320 + 50] = 255;
  t.map[kMapPlaneBytes + 50 * 320 + 50] = 255 - 100;
  WriteFile(overlay_name, MakePcx(320, 200, t.overlay, To8Bit(t.palette)));
  WriteFile("tex.pcx", MakePcx(256, 256, t.texture, To8Bit(t.palette)));
  WriteFile(map_name, t.map);
  t.texture.resize(kTextureBytes);
  return t;
}

// Scene one's phases carry on across runs in one process, so its runs are
// counted here.
int32_t tunnel_one_frames_before = 0;
int32_t tunnel_two_frames_before = 0;

// Counts the frames of a run and turns the slots into the frames in order,
// with the screen as the scene left it last: shown[n - 1] is frame n.
int32_t CountFrames(int32_t& before, int32_t idles_waiting) {
  EXPECT_LE(shown_count, kMostShown);
  int32_t frames = int32_t(shown_count) - idles_waiting;
  before += frames;
  shown.resize(shown_count);
  shown.push_back({Bytes(VideoMemory, VideoMemory + 64000), ReadDac()});
  shown.erase(shown.begin(), shown.begin() + idles_waiting + 1);
  return frames;
}

// Bytes of heap in use, to see that a scene gives back all it took. The
// allocator keeps some freed chunks aside and counts them as in use, so only
// a run after the first of a scene in this process is measured: by then the
// same chunks are set aside before and after.
size_t HeapInUse() { return mallinfo2().uordblks; }
constexpr size_t kNotMeasured = ~size_t(0);

// ---- Shift tables -------------------------------------------------------------------

TEST(TunnelShiftTables, SceneOneSamplesAndRange) {
  uint16_t column[256], row[256];
  BuildShiftTablesOne(column, row);
  struct Case {
    int i;
    const uint16_t* table;
    int shift;
  } cases[] = {
      {0, column, 240}, {64, column, 31}, {192, column, 192}, {0, row, 31}, {64, row, 240}};
  for (auto c : cases) EXPECT_EQ(c.table[c.i] >> 8, c.shift) << "entry " << c.i;
  EXPECT_EQ(column[0], uint16_t(1568768));
  EXPECT_EQ(column[64], uint16_t(1581024));
  EXPECT_EQ(column[192], uint16_t(1556512));
  for (int i = 0; i < 256; ++i) {
    for (int s : {column[i] >> 8, row[i] >> 8}) EXPECT_TRUE(s >= 192 || s <= 31) << i;
  }
}

TEST(TunnelShiftTables, SceneTwoSamples) {
  uint16_t column[256], row[256];
  BuildShiftTablesTwo(column, row);
  struct Case {
    int i, column, row;
  } cases[] = {{0, 2000, 1000}, {64, 4000, 500}, {128, 1965, 0}, {192, 0, 509}, {255, 2000, 1000}};
  for (auto c : cases) {
    EXPECT_EQ(column[c.i], c.column) << "entry " << c.i;
    EXPECT_EQ(row[c.i], c.row) << "entry " << c.i;
  }
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(column[i], 4000);
    EXPECT_LE(row[i], 1000);
  }
}

// ---- Warp -------------------------------------------------------------------------

// Storage for a 65535-byte texture plus one guard byte where texel
// (255, 255) would be.
constexpr uint8_t kGuard = 0xA5;

TEST(TunnelWarp, ZeroShiftsMirrorTheTextureSaveAtTheMissingTexel) {
  Bytes source = RandomBytes(65536), dest(65536, 0);
  source[65535] = kGuard;
  dest[65535] = kGuard;
  std::array<uint16_t, 256> table;
  table.fill(0x00FF);  // only the high byte is a shift
  for (int phase : {0, 4, 132, 255}) {
    WarpTexture(dest.data(), source.data(), table.data(), table.data(), int16_t(phase),
                int16_t(phase));
    for (int v = 0; v < 256; ++v) {
      for (int u = 0; u < 256; ++u) {
        int d = v * 256 + u;
        if (d >= 65534 || d == 257) continue;
        ASSERT_EQ(dest[d], source[((256 - v) & 255) * 256 + ((256 - u) & 255)]) << u << "," << v;
      }
    }
    EXPECT_EQ(dest[0], source[0]);
    EXPECT_EQ(dest[1], source[255]);
    EXPECT_EQ(dest[257], source[65534]) << "(1, 1) reads 65534 in place of 65535";
    EXPECT_EQ(dest[65534], source[257]) << "(255, 255) lands on 65534";
    EXPECT_EQ(dest[65535], kGuard) << "offset 65535 is never written";
  }
}

TEST(TunnelWarp, MatchesTheLiteralLoopForAnyTablesAndPhases) {
  Bytes source = RandomBytes(65536), dest(65536, 0), model(65536, 0);
  source[65535] = kGuard;
  for (int round = 0; round < 6; ++round) {
    uint16_t ct[256], rt[256];
    for (int i = 0; i < 256; ++i) {
      ct[i] = uint16_t(NextByte() << 8 | NextByte());
      rt[i] = uint16_t(NextByte() << 8 | NextByte());
    }
    if (round == 0) BuildShiftTablesOne(ct, rt);
    if (round == 1) BuildShiftTablesTwo(ct, rt);
    int p = NextByte(), q = NextByte();
    WarpTexture(dest.data(), source.data(), ct, rt, int16_t(p), int16_t(q));
    ModelWarp(model.data(), source.data(), ct, rt, p, q);
    dest[65535] = model[65535] = 0;
    ASSERT_EQ(FirstDifference(dest, model, 256), "") << "round " << round;
  }
}

// ---- Painter ------------------------------------------------------------------------

TEST(TunnelRender, MatchesTheLiteralLoopAndLeavesRowZeroAndLastColumn) {
  Bytes texture = RandomBytes(65536), column = RandomBytes(kMapPlaneBytes),
        row = RandomBytes(kMapPlaneBytes);
  texture[65535] = kGuard;
  column[7 * 320 + 9] = 255;  // addresses texel 65535 at scroll 0
  row[7 * 320 + 9] = 0xFF;
  for (int32_t scroll : {0, 1, 100, 255, 256 + 17, -3, 1000004}) {
    Bytes frame(64000, 0xEE), model(64000, 0xEE);
    RenderTunnel(frame.data(), texture.data(), column.data(), row.data(), scroll);
    ModelRender(model.data(), texture.data(), column.data(), row.data(), scroll);
    ASSERT_EQ(FirstDifference(frame, model, 320), "") << "scroll " << scroll;
    for (int x = 0; x < 320; ++x) EXPECT_EQ(frame[x], 0xEE);
    for (int y = 0; y < 200; ++y) EXPECT_EQ(frame[y * 320 + 319], 0xEE);
  }
  Bytes frame(64000, 0);
  RenderTunnel(frame.data(), texture.data(), column.data(), row.data(), 256);
  EXPECT_EQ(frame[7 * 320 + 9], texture[65534]);
}

// ---- Dimmer -------------------------------------------------------------------------

TEST(TunnelDim, ScalesWhatIsOnTheDisplayAndCompounds) {
  Dac full;
  full.fill(63);
  WriteDac(full);
  DimPalette(32);
  DimPalette(32);
  for (uint8_t c : ReadDac()) ASSERT_EQ(c, 15);

  Dac mixed = FixturePalette6(), expected = mixed;
  WriteDac(mixed);
  for (int level : {62, 60, 33, 2}) {
    DimPalette(uint16_t(level));
    ModelDim(expected, level);
    ASSERT_EQ(ReadDac(), expected) << "level " << level;
  }
  WriteDac(mixed);
  DimPalette(64);
  EXPECT_EQ(ReadDac(), mixed);
  DimPalette(0);
  for (uint8_t c : ReadDac()) ASSERT_EQ(c, 0);
}

// ---- Beat flash -----------------------------------------------------------------------

TEST(TunnelBeatFlash, ColourZeroFollowsTheRow) {
  struct Case {
    uint16_t row;
    uint8_t level;
  } cases[] = {{0, 63}, {1, 63}, {17, 63}, {48, 63}, {49, 63}, {2, 0}, {15, 0}, {63, 0}};
  for (auto c : cases) {
    SetColor(0, 20, 30, 40);
    SetColor(1, 20, 30, 40);
    BeatFlash(c.row);
    uint8_t r, g, b;
    GetColor(0, r, g, b);
    EXPECT_EQ(r, c.level) << "row " << c.row;
    EXPECT_EQ(g, c.level) << "row " << c.row;
    EXPECT_EQ(b, c.level) << "row " << c.row;
    GetColor(1, r, g, b);
    EXPECT_EQ(r, 20) << "only colour 0 flashes";
  }
}

// ---- Map reader --------------------------------------------------------------------------

TEST(TunnelMap, ReadsThreePlanesInOrderAndIgnoresTheRest) {
  WorkDir dir;
  Bytes file(kMapFileBytes + 100);
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / kMapPlaneBytes * 80 + i % 61);
  WriteFile("map.raw", file);
  Bytes planes[3] = {Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes)};
  ReadTunnelMap("map.raw", planes[0].data(), planes[1].data(), planes[2].data());
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(std::equal(planes[p].begin(), planes[p].end(), file.begin() + p * kMapPlaneBytes))
        << "plane " << p;
  }
}

using TunnelMapDeathTest = testing::Test;

TEST(TunnelMapDeathTest, MissingIsErrorTwoShortIsErrorHundred) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WorkDir dir;
  Bytes planes[3] = {Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes)};
  auto read = [&] {
    ReadTunnelMap("tunnel01.raw", planes[0].data(), planes[1].data(), planes[2].data());
  };
  EXPECT_EXIT(read(), testing::ExitedWithCode(2), "tunnel01\\.raw");
  for (size_t size : {size_t(0), size_t(100), size_t(kMapPlaneBytes),
                      size_t(2 * kMapPlaneBytes + 5), size_t(kMapFileBytes - 1)}) {
    WriteFile("tunnel01.raw", Bytes(size, 1));
    EXPECT_EXIT(read(), testing::ExitedWithCode(100), "tunnel01\\.raw") << size << " bytes";
  }
  WriteFile("tunnel01.raw", Bytes(kMapFileBytes, 1));
  read();
}

// ---- Scene one -------------------------------------------------------------------------

struct SceneOneRun {
  TunnelData data;
  int32_t frames = 0;
  int32_t first_phase = 0;  // phase of the run's first frame
  size_t heap_kept = 0;     // heap bytes still taken when the scene returned, if measured
};

SceneOneRun RunTunnelOne(int32_t start_tick, int32_t duration, bool esc) {
  WorkDir dir;
  SceneOneRun run{MakeTunnelData("texti2.pcx", "tunnel01.raw")};
  TestClock clock(start_tick);
  if (esc) KeyboardSet(kScanEsc);
  run.first_phase = (4 * tunnel_one_frames_before + 4) & 255;
  static bool warmed = false;
  size_t heap_before = HeapInUse();
  TunnelOneScene("tex.pcx", duration);
  run.heap_kept = warmed ? HeapInUse() - heap_before : kNotMeasured;
  warmed = true;
  int32_t waiting = start_tick < 1075 ? 1075 - start_tick : 0;
  run.frames = CountFrames(tunnel_one_frames_before, waiting);
  return run;
}

TEST(TunnelOneScene, EveryFrameCaptionAndDimStep) {
  SceneOneRun run = RunTunnelOne(1075, 120, false);
  ASSERT_EQ(run.frames, 121);
  ASSERT_EQ(shown.size(), 121u);

  uint16_t ct[256], rt[256];
  BuildShiftTablesOne(ct, rt);
  const uint8_t* column = run.data.map.data();
  const uint8_t* row = column + kMapPlaneBytes;
  Bytes warped(kTextureBytes), expected(64000, 0);
  Dac palette = run.data.palette;
  int32_t scroll = 100;
  for (int n = 1; n <= 121; ++n) {
    int phase = (run.first_phase + 4 * (n - 1)) & 255;
    WarpTexture(warped.data(), run.data.texture.data(), ct, rt, int16_t(phase), int16_t(phase));
    ModelRender(expected.data(), warped.data(), column, row, scroll);
    for (int y = 0; y < 200; ++y) expected[y * 320] = 0;
    if (n < 85) {
      int k = (n / 17) % 5;
      for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 160; ++x) {
          uint8_t p = run.data.overlay[(21 * k + y) * 320 + x];
          if (p) expected[(40 * k + y) * 320 + x] = p;
        }
      }
    }
    scroll = scroll == 0 ? 255 : scroll - 1;
    if (120 - n >= 0 && 120 - n < 31) ModelDim(palette, 2 * (120 - n));
    ASSERT_EQ(FirstDifference(shown[n - 1].screen, expected, 320), "") << "frame " << n;
    ASSERT_EQ(FirstDifference(shown[n - 1].dac, palette, 3), "") << "frame " << n;
  }
  for (uint8_t c : shown[119].dac) ASSERT_EQ(c, 0) << "black from the end of frame 120";
  // Caption 0's top row stays in row 0; column 319 is never painted.
  for (int x = 1; x < 160; ++x) EXPECT_EQ(shown[120].screen[x], run.data.overlay[x]);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(shown[120].screen[y * 320 + 319], 0);
}

TEST(TunnelOneScene, DurationZeroEscAndStartTick) {
  struct Case {
    int32_t start_tick, duration;
    bool esc;
    int32_t frames;
  } cases[] = {{1075, 0, false, 1}, {5000, 0, false, 1}, {1070, 3, false, 4}, {1075, 120, true, 1}};
  for (auto c : cases) {
    SceneOneRun run = RunTunnelOne(c.start_tick, c.duration, c.esc);
    EXPECT_EQ(run.frames, c.frames) << "start " << c.start_tick << " duration " << c.duration;
    if (run.heap_kept != kNotMeasured) {
      EXPECT_EQ(run.heap_kept, 0u) << "every block given back";
    }
    if (c.duration == 0 || c.esc) {
      EXPECT_EQ(shown.back().dac, run.data.palette) << "no remainder in 0..30, no dimming";
    } else {
      for (uint8_t v : shown.back().dac) ASSERT_EQ(v, 0) << "levels 4, 2, 0";
    }
  }
}

// ---- Scene two ---------------------------------------------------------------------------

struct SceneTwoRun {
  TunnelData data;
  int32_t frames = 0;
  int32_t first_phase = 0;
  size_t heap_kept = 0;
};

SceneTwoRun RunTunnelTwo(int32_t start_tick, int32_t duration, bool esc, uint32_t seed) {
  WorkDir dir;
  SceneTwoRun run{MakeTunnelData("texti.pcx", "tunnel02.raw")};
  TestClock clock(start_tick);
  if (esc) KeyboardSet(kScanEsc);
  RandSeed = seed;
  run.first_phase = (4 * tunnel_two_frames_before + 4) & 255;
  static bool warmed = false;
  size_t heap_before = HeapInUse();
  TunnelTwoScene("tex.pcx", duration);
  run.heap_kept = warmed ? HeapInUse() - heap_before : kNotMeasured;
  warmed = true;
  int32_t waiting = start_tick < 1635 ? 1635 - start_tick : 0;
  run.frames = CountFrames(tunnel_two_frames_before, waiting);
  return run;
}

TEST(TunnelTwoScene, EveryFrameLogoDimStepAndFlash) {
  const uint32_t seed = 1;
  SceneTwoRun run = RunTunnelTwo(1635, 250, false, seed);
  ASSERT_EQ(run.frames, 251);
  ASSERT_EQ(shown.size(), 251u);

  // Without music the kit reports one row throughout; the flash follows it.
  uint8_t flash = [] {
    test_host::Active host;
    return MusicGetInfo().Row % 16 < 2 ? 63 : 0;
  }();
  uint16_t ct[256], rt[256];
  BuildShiftTablesTwo(ct, rt);
  const uint8_t* column = run.data.map.data();
  const uint8_t* row = column + kMapPlaneBytes;
  Bytes warped(kTextureBytes), expected(64000, 0);
  Dac palette = run.data.palette;
  uint32_t generator = seed;
  auto random6 = [&generator] {
    generator = generator * 134775813u + 1u;
    return int((uint64_t(generator) * 6) >> 32);
  };
  int min_x = 9, max_x = -1, min_y = 9, max_y = -1;
  for (int n = 1; n <= 251; ++n) {
    int phase = (run.first_phase + 4 * (n - 1)) & 255;
    WarpTexture(warped.data(), run.data.texture.data(), ct, rt, int16_t(phase), int16_t(phase));
    ModelRender(expected.data(), warped.data(), column, row, 100 + 4 * (n - 1));
    for (int y = 0; y < 200; ++y) expected[y * 320] = 0;
    int lx = random6();
    int ly = random6();
    min_x = std::min(min_x, lx), max_x = std::max(max_x, lx);
    min_y = std::min(min_y, ly), max_y = std::max(max_y, ly);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 160; ++x) {
        uint8_t p = run.data.overlay[y * 320 + x];
        if (p) expected[(ly + y) * 320 + lx + x] = p;
      }
    }
    if (250 - n >= 0 && 250 - n < 63) ModelDim(palette, 250 - n);
    palette[0] = palette[1] = palette[2] = flash;
    ASSERT_EQ(FirstDifference(shown[n - 1].screen, expected, 320), "") << "frame " << n;
    ASSERT_EQ(FirstDifference(shown[n - 1].dac, palette, 3), "") << "frame " << n;
  }
  EXPECT_EQ(min_x, 0);
  EXPECT_EQ(max_x, 5);
  EXPECT_EQ(min_y, 0);
  EXPECT_EQ(max_y, 5);
  for (int i = 3; i < 768; ++i) ASSERT_EQ(shown[249].dac[i], 0) << "black but colour 0 at 250";
  EXPECT_EQ(RandSeed, generator) << "two draws a frame, no more";
}

TEST(TunnelTwoScene, DurationZeroEscAndStartTick) {
  struct Case {
    int32_t start_tick, duration;
    bool esc;
    int32_t frames;
  } cases[] = {
      {1635, 0, false, 1}, {9000, 0, false, 1}, {1600, 62, false, 63}, {1635, 250, true, 1}};
  for (auto c : cases) {
    SceneTwoRun run = RunTunnelTwo(c.start_tick, c.duration, c.esc, 7);
    EXPECT_EQ(run.frames, c.frames) << "start " << c.start_tick << " duration " << c.duration;
    if (run.heap_kept != kNotMeasured) {
      EXPECT_EQ(run.heap_kept, 0u) << "every block given back";
    }
    Dac last = shown.back().dac;
    if (c.duration == 62) {
      for (int i = 3; i < 768; ++i) ASSERT_EQ(last[i], 0) << "dimmed from level 61 down to 0";
    } else {
      EXPECT_TRUE(std::equal(last.begin() + 3, last.end(), run.data.palette.begin() + 3));
    }
  }
}

// ---- The program as a user runs it --------------------------------------------------

// A data directory of fixtures: a tiny module, a closing picture and both
// tunnels' pictures and maps.
fs::path MakeRunData(const fs::path& root) {
  fs::path data = root / "data";
  fs::create_directories(data);
  fs::path previous = fs::current_path();
  fs::current_path(data);
  MakeTunnelData("texti2.pcx", "tunnel01.raw");
  MakeTunnelData("texti.pcx", "tunnel02.raw");
  fs::rename("tex.pcx", "vegs.pcx");
  fs::copy_file("vegs.pcx", "bleh.pcx");
  WriteFile("greet.pcx", MakePcx(320, 200, Bytes(64000, 3), To8Bit(FixturePalette6())));
  WriteFile("tamrisko.s3m", TinyS3m());
  fs::current_path(previous);
  return data;
}

TEST(TunnelRun, MissingOrShortMapIsTheRuntimeErrorNamingTheFile) {
  ScratchDir dir("tunnel-map");
  fs::path data = MakeRunData(dir.path);
  struct Case {
    const char* scene;
    const char* map;
    int64_t size;  // -1: no file
    int code;
  } cases[] = {{"tunnel1", "tunnel01.raw", -1, 2},
               {"tunnel1", "tunnel01.raw", kMapFileBytes - 1, 100},
               {"tunnel2", "tunnel02.raw", -1, 2},
               {"tunnel2", "tunnel02.raw", 0, 100},
               {"tunnel2", "tunnel02.raw", 2 * kMapPlaneBytes, 100}};
  for (auto c : cases) {
    fs::path map = data / c.map;
    Bytes kept = RandomBytes(kMapFileBytes);
    fs::remove(map);
    if (c.size >= 0) WriteFile(map, Bytes(kept.begin(), kept.begin() + c.size));
    fs::path log = dir.path / "run.log";
    DemoRun run = RunDemo({"--data", data.string(), "--scenes", c.scene, "--frame-log",
                           log.string(), "--seed", "1", "--no-setup"},
                          dir.path);
    WriteFile(map, kept);
    EXPECT_EQ(run.exit_code, c.code) << c.map << " " << c.size;
    EXPECT_NE(run.out.find("Runtime error " + std::to_string(c.code)), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(c.map), std::string::npos) << run.err;
    auto lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" T "), std::string::npos) << "left in text mode: " << lines.back();
  }
}

// Under the virtual clock one frame is drawn every tick, two displayed
// frames apart; the last one is cleared by the driver before it is seen.
TEST(TunnelRun, SceneOneShowsEveryFrameAndEndsBlack) {
  ScratchDir dir("tunnel-one-run");
  fs::path data = MakeRunData(dir.path), log = dir.path / "t1.log";
  DemoRun run = RunDemo({"--data", data.string(), "--scenes", "tunnel1", "--frame-log",
                         log.string(), "--seed", "1", "--no-setup"},
                        dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  char black[9];
  Bytes zeros(768, 0);
  std::snprintf(black, sizeof black, "%08lx", crc32(0, zeros.data(), uInt(zeros.size())));
  int changes = 0;
  std::string video;
  std::map<long, std::string> dac_by_tick;  // as left at the end of each tick
  for (const auto& line : ReadFrameLog(log)) {
    if (line.frame_count >= 1076 && line.frame_count <= 1195 && line.video != video) ++changes;
    dac_by_tick[line.frame_count] = line.dac;
    video = line.video;
  }
  EXPECT_EQ(dac_by_tick[1164], dac_by_tick[1075]) << "frame 89 still at full strength";
  EXPECT_NE(dac_by_tick[1165], dac_by_tick[1075]) << "frame 90 dimmed";
  EXPECT_EQ(dac_by_tick[1195], black) << "black from frame 120";
  EXPECT_EQ(changes, 120);
}

}  // namespace
