// Both tunnel scenes run frame by frame on fixture data under a test clock,
// every frame held against the literal painter, the captions or the logo,
// the dimming and the flash.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "scenes/scenes.h"
#include "scenes/tunnel.h"
#include "scenes/tunnel_one.h"
#include "scenes/tunnel_two.h"
#include "sound/sound.h"
#include "support/test_host.h"
#include "support/tunnel_fixture.h"

using namespace tunnel;
using namespace tunnel_one;
using namespace tunnel_two;
using namespace tunnel_fixture;

namespace {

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

// One tunnel scene as its runs tell it apart. Its phases carry on across
// runs in one process, so its frames are counted here, and the heap is
// measured from its second run on.
struct TunnelScene {
  void (*scene)(const char* picture, int32_t duration);
  const char* overlay;  // the caption or logo picture's name
  const char* map;
  int32_t first_tick;  // the tick it waits for
  int32_t frames_before = 0;
  bool warmed = false;
};
TunnelScene scene_one{TunnelOneScene, "texti2.pcx", "tunnel01.raw", 1075};
TunnelScene scene_two{TunnelTwoScene, "texti.pcx", "tunnel02.raw", 1635};

struct SceneRun {
  TunnelData data;
  int32_t frames = 0;
  int32_t first_phase = 0;  // phase of the run's first frame
  size_t heap_kept = 0;     // heap bytes still taken when the scene returned, if measured
};

// The scene run from `start_tick` on fixture data, under the test clock.
SceneRun RunTunnel(TunnelScene& t, int32_t start_tick, int32_t duration, bool esc) {
  WorkDir dir;
  SceneRun run{MakeTunnelData(t.overlay, t.map)};
  TestClock clock(start_tick);
  if (esc) KeyboardSet(kScanEsc);
  run.first_phase = (4 * t.frames_before + 4) & 255;
  size_t heap_before = HeapInUse();
  t.scene("tex.pcx", duration);
  run.heap_kept = t.warmed ? HeapInUse() - heap_before : kNotMeasured;
  t.warmed = true;
  int32_t waiting = start_tick < t.first_tick ? t.first_tick - start_tick : 0;
  run.frames = CountFrames(t.frames_before, waiting);
  return run;
}

SceneRun RunTunnelOne(int32_t start_tick, int32_t duration, bool esc) {
  return RunTunnel(scene_one, start_tick, duration, esc);
}
SceneRun RunTunnelTwo(int32_t start_tick, int32_t duration, bool esc, uint32_t seed) {
  RandSeed = seed;
  return RunTunnel(scene_two, start_tick, duration, esc);
}

// ---- Scene one -------------------------------------------------------------------------

TEST(TunnelOneScene, EveryFrameCaptionAndDimStep) {
  SceneRun run = RunTunnelOne(1075, 120, false);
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
    SceneRun run = RunTunnelOne(c.start_tick, c.duration, c.esc);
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

TEST(TunnelTwoScene, EveryFrameLogoDimStepAndFlash) {
  const uint32_t seed = 1;
  SceneRun run = RunTunnelTwo(1635, 250, false, seed);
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
    SceneRun run = RunTunnelTwo(c.start_tick, c.duration, c.esc, 7);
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
}  // namespace
