// The picture in step with the sound as heard, measured from outside
// (tools/av-sync.sh): a private PulseAudio null sink's monitor recorded and
// the window grabbed on one clock, both matched against the headless run.
// After a start, a resume and each landing the offset (sound minus picture)
// is within 10 ms and the same within 5 ms. A busy machine shows its frames
// later than it meant to, and wakes the sound device's callbacks late (the
// device then runs dry): what the host logged of both (its frames'
// lateness away from the run's usual, its callbacks' lateness past 5 ms)
// widens the bounds, so the test measures the program, not the scheduler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "demo_run.h"

namespace fs = std::filesystem;

namespace {

struct Stretch {
  std::string kind;
  double offset_ms, late_ms, callback_late_ms;
};

}  // namespace

TEST(AvSync, PictureAndSoundTogetherAfterEveryStartResumeAndLanding) {
  if (std::system("{ command -v pulseaudio && command -v parec && command -v pacat && command -v Xvfb && "
                  "command -v xdotool && command -v ffmpeg; } >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs pulseaudio, pulseaudio-utils, xvfb, xdotool and ffmpeg";
  ScratchDir dir("av-sync");
  const fs::path build = fs::path(DEMO_BINARY).parent_path();
  std::string cmd = "timeout -k 5 240 '" + std::string(DEMO_SOURCE_DIR) + "/tools/av-sync.sh' --starts 3 --build '" +
                    build.string() + "' >'" + (dir.path / "out").string() + "' 2>'" + (dir.path / "err").string() +
                    "'";
  int status = std::system(cmd.c_str());
  const std::string out = ReadFile(dir.path / "out");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << out << ReadFile(dir.path / "err");

  std::vector<Stretch> stretches;
  int unmeasured = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, r, range, word;
    words >> kind >> r >> range >> word;
    if ((kind != "start" && kind != "resume" && kind != "landing") || r != "R") continue;
    if (word != "offset") {
      ++unmeasured;
      continue;
    }
    Stretch s{kind, 0, 0, 0};
    words >> s.offset_ms;
    size_t late = line.find("host late "), callback = line.find("callback late up to ");
    ASSERT_NE(late, std::string::npos) << line;
    ASSERT_NE(callback, std::string::npos) << line;
    s.late_ms = std::stod(line.substr(late + 10));
    s.callback_late_ms = std::stod(line.substr(callback + 20));
    stretches.push_back(s);
  }
  // Three starts, each a start, a resume and two landings.
  ASSERT_GE(stretches.size(), 8u) << out;
  EXPECT_LE(unmeasured, 4) << out;
  std::vector<double> late;
  for (const Stretch& s : stretches) late.push_back(s.late_ms);
  std::sort(late.begin(), late.end());
  const double usual_late = late[late.size() / 2];
  double low = 1e9, high = -1e9, busiest = 0;
  for (const Stretch& s : stretches) {
    double starved = std::max(0.0, s.callback_late_ms - 5);
    busiest = std::max(busiest, starved);
    double allowance = std::fabs(s.late_ms - usual_late) + starved;
    EXPECT_LE(std::fabs(s.offset_ms), 10 + allowance) << s.kind << "\n" << out;
    low = std::min(low, s.offset_ms);
    high = std::max(high, s.offset_ms);
  }
  EXPECT_LE(high - low, 5 + (late.back() - late.front()) + busiest) << out;
}
