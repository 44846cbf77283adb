// What the window shows at each display refresh: the newest displayed frame
// whose retrace came at or before it (the demo's clock stays 70 Hz), and the
// rest of the window's arithmetic that needs no display: strict integer
// scaling and the heard clock's estimate from the device's callbacks; and
// the looks' shader compiling for each host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/live/live.h"

namespace {

constexpr int64_t kRetraceNs = 1000000000 / 70;

struct Pattern {
  double shown = 0;    // distinct frames shown a second
  double skipped = 0;  // frames never shown, a second
  std::map<int, double> held;  // refreshes a frame is held for -> frames a second
};

constexpr int kSeconds = 10;

// Ten seconds of refreshes at `hz`, the first `phase_ns` after retrace 0,
// counted a second; the frames cut by the span's ends are left out.
Pattern PerSecond(int hz, int64_t phase_ns) {
  std::map<int64_t, int> refreshes_of;
  for (int k = 0; k < hz * kSeconds; ++k) {
    int64_t refresh = phase_ns + int64_t(k) * 1000000000 / hz;
    ++refreshes_of[FrameAtRefresh(refresh, 0, kRetraceNs)];
  }
  Pattern p;
  int64_t first = refreshes_of.begin()->first + 1, last = refreshes_of.rbegin()->first - 1;
  for (int64_t f = first; f <= last; ++f) {
    auto it = refreshes_of.find(f);
    if (it == refreshes_of.end()) {
      p.skipped += 1.0 / kSeconds;
    } else {
      p.shown += 1.0 / kSeconds;
      p.held[it->second] += 1.0 / kSeconds;
    }
  }
  return p;
}

}  // namespace

TEST(FrameChoice, EachRefreshShowsTheNewestFrame) {
  struct Case {
    int hz;
    int shown, skipped;
    std::map<int, double> held;
  } cases[] = {
      // 60 Hz: one frame in seven is never shown; none is held twice, so
      // nothing judders but the skip.
      {60, 60, 10, {{1, 60}}},
      {70, 70, 0, {{1, 70}}},
      // 75 Hz: every frame, five of them for two refreshes.
      {75, 70, 0, {{1, 65}, {2, 5}}},
      {120, 70, 0, {{1, 20}, {2, 50}}},
      {144, 70, 0, {{2, 66}, {3, 4}}},
  };
  for (const Case& c : cases) {
    for (int64_t phase_ns : {int64_t(0), int64_t(3300000), kRetraceNs - 1}) {
      Pattern p = PerSecond(c.hz, phase_ns);
      EXPECT_NEAR(p.shown, c.shown, 0.3) << c.hz << " Hz, phase " << phase_ns;
      EXPECT_NEAR(p.skipped, c.skipped, 0.3) << c.hz << " Hz, phase " << phase_ns;
      double frames_held = 0;
      for (auto [refreshes, frames] : p.held) frames_held += frames;
      for (auto [refreshes, frames] : c.held) {
        EXPECT_NEAR(p.held[refreshes], frames, 0.3) << c.hz << " Hz held " << refreshes << ", phase " << phase_ns;
        frames_held -= frames;
      }
      EXPECT_NEAR(frames_held, 0, 0.3) << c.hz << " Hz: frames held for other counts of refreshes";
    }
  }
}

TEST(FrameChoice, ARefreshOnARetraceShowsThatRetracesFrame) {
  EXPECT_EQ(FrameAtRefresh(-1, 0, kRetraceNs), -1);  // before the first retrace
  EXPECT_EQ(FrameAtRefresh(0, 0, kRetraceNs), 0);
  EXPECT_EQ(FrameAtRefresh(kRetraceNs - 1, 0, kRetraceNs), 0);
  EXPECT_EQ(FrameAtRefresh(kRetraceNs, 0, kRetraceNs), 1);
  EXPECT_EQ(FrameAtRefresh(5 * kRetraceNs + 7, 7, kRetraceNs), 5);
}

TEST(IntegerScaling, WholeRowsAt4By3WithBorders) {
  struct Case {
    int w, h;
    ViewRect view;
  } cases[] = {
      {640, 480, {53, 40, 533, 400}},       // 2 x 200 rows
      {1920, 1080, {293, 40, 1333, 1000}},  // 5 x 200
      {3840, 2160, {587, 80, 2666, 2000}},  // 10 x 200
      {800, 1080, {0, 240, 800, 600}},      // the width allows only 3 x 200
      {320, 240, {27, 20, 266, 200}},
  };
  for (const Case& c : cases) {
    ViewRect r = IntegerRect(c.w, c.h);
    EXPECT_EQ(r.x, c.view.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.view.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.view.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.view.h) << c.w << "x" << c.h;
    EXPECT_EQ(r.h % 200, 0);
    // With whole rows, the sharp rule blends no row.
    for (int y = 0; y < r.h; ++y) ASSERT_EQ(SharpTap(y, 200, r.h).weight, 0) << c.w << "x" << c.h << " row " << y;
  }
}

TEST(HeardClock, TheOnTimeCallbacksSetItThroughLateWakeUps) {
  HeardSightings s;
  int64_t origin;
  EXPECT_FALSE(HeardOrigin(s, origin));
  // A device asking for 512 frames at 44100 Hz every 11.6 ms from 1 s on;
  // half the callbacks wake up to 6 ms late.
  const int64_t start_ns = 1000000000;
  for (int i = 0; i < 40; ++i) {
    int64_t frame = int64_t(i) * 512;
    int64_t late = i % 2 ? 1000000 * (i % 7) : 0;
    AddHeardSighting(s, start_ns + frame * 1000000000 / 44100 + late, frame, 44100);
  }
  ASSERT_TRUE(HeardOrigin(s, origin));
  EXPECT_NEAR(double(origin), double(start_ns), 100000.0);
  // The frame a retrace pairs with: 630 a retrace at 44100 Hz, counted from
  // the retrace the music began at.
  EXPECT_EQ(RetraceSampleFrame(100, 40, 44100), 60 * 630);
  EXPECT_EQ(RetraceSampleFrame(71, 1, 48000), 48000);
}

// A device that ran dry plays its frames later from then on (the sound
// server restarts it once it is refilled), so every later callback is late
// by the gap: the clock follows that once a fifth of a second of callbacks
// says so, and no sooner, so that late wake-ups alone never move it.
TEST(HeardClock, FollowsADeviceThatRanDryButNotALateWake) {
  struct Case {
    const char* what;
    int callbacks;
    std::function<double(int)> late_ms;  // of callback i
    double origin_ms;                    // the clock after them, from the device's start
  };
  auto ran_dry_at = [](int at, double gap_ms) { return [=](int i) { return i < at ? 0.0 : gap_ms; }; };
  const std::vector<Case> cases = {
      {"one wake 80 ms late", 100, [](int i) { return i == 50 ? 80.0 : 0.0; }, 0},
      {"eight wakes 4 ms late running", 100, [](int i) { return i >= 40 && i < 48 ? 4.0 : 0.0; }, 0},
      {"a sawtooth of 3.5 ms", 300, [](int i) { return (i % 8) * 0.5; }, 0},
      {"ran dry 65 ms, 15 callbacks ago", 75, ran_dry_at(60, 65), 0},
      {"ran dry 65 ms, 16 callbacks ago", 76, ran_dry_at(60, 65), 65},
      {"ran dry 65 ms, a second ago", 146, ran_dry_at(60, 65), 65},
      {"ran dry 1.5 ms", 146, ran_dry_at(60, 1.5), 0},
      {"ran dry four times in its first second", 120,
       [](int i) { return i < 4 ? 0.0 : i < 30 ? 66.0 : i < 60 ? 74.0 : i < 90 ? 81.0 : 89.0; }, 89},
      {"ran dry, then a sawtooth", 200, [](int i) { return (i < 20 ? 0.0 : 30.0) + (i % 8) * 0.5; }, 30},
  };
  const int64_t start_ns = 1000000000;
  for (const Case& c : cases) {
    HeardSightings s;
    for (int i = 0; i < c.callbacks; ++i) {
      int64_t frame = int64_t(i) * 512;
      AddHeardSighting(s, start_ns + frame * 1000000000 / 44100 + int64_t(c.late_ms(i) * 1e6), frame, 44100);
    }
    int64_t origin;
    ASSERT_TRUE(HeardOrigin(s, origin)) << c.what;
    EXPECT_NEAR(double(origin - start_ns) / 1e6, c.origin_ms, 0.6) << c.what;
  }
}

// The looks' one shader body compiles as the window's GL 2.1 and the
// page's WebGL (GLSL ES 1.00) take it, in both looks (glslangValidator).
TEST(LookShaders, CompileUnderEachHostsPrefix) {
  if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs glslang-tools";
  const std::string dir = std::string(DEMO_SOURCE_DIR) + "/src/platform/look/";
  const std::string out = std::string(DEMO_TEST_OUTPUT_DIR) + "/look-check";
  for (const char* version : {"100", "120"}) {
    for (const char* look : {"", "#define LOOK_CRT\n"}) {
      for (const char* stage : {"vert", "frag"}) {
        std::string file = out + "." + stage;  // the stage is told by the name's ending
        std::string prefix = std::string("#version ") + version + "\n" +
                             (std::string(version) == "120" ? "#define lowp\n#define mediump\n#define highp\n" : "") +
                             look;
        std::string cmd = "{ printf '%s' '" + prefix + "'; cat '" + dir + "look." + stage + "'; } >'" + file +
                          "' && glslangValidator '" + file + "' >'" + out + ".log' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << version << " " << stage << " " << look << "\n"
                                               << std::ifstream(out + ".log").rdbuf();
      }
    }
  }
}
