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

// What is wrong with one probe's output ("" when it holds).
std::string Judge(const std::string& out) {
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
    if (late == std::string::npos || callback == std::string::npos) return "a line without the host's account: " + line;
    s.late_ms = std::stod(line.substr(late + 10));
    s.callback_late_ms = std::stod(line.substr(callback + 20));
    stretches.push_back(s);
  }
  std::ostringstream wrong;
  // Three starts, each a start, a resume and two landings.
  if (stretches.size() < 8) wrong << "only " << stretches.size() << " stretches measured\n";
  if (unmeasured > 4) wrong << unmeasured << " stretches not measured\n";
  if (stretches.empty()) return wrong.str();
  std::vector<double> late;
  for (const Stretch& s : stretches) late.push_back(s.late_ms);
  std::sort(late.begin(), late.end());
  const double usual_late = late[late.size() / 2];
  double low = 1e9, high = -1e9, busiest = 0;
  for (const Stretch& s : stretches) {
    double starved = std::max(0.0, s.callback_late_ms - 5);
    busiest = std::max(busiest, starved);
    double allowance = std::fabs(s.late_ms - usual_late) + starved;
    if (std::fabs(s.offset_ms) > 10 + allowance)
      wrong << s.kind << " " << s.offset_ms << " ms, past " << 10 + allowance << "\n";
    low = std::min(low, s.offset_ms);
    high = std::max(high, s.offset_ms);
  }
  if (high - low > 5 + (late.back() - late.front()) + busiest) wrong << "spread " << high - low << " ms\n";
  return wrong.str();
}

std::string Probe(const fs::path& dir) {
  const fs::path build = fs::path(DEMO_BINARY).parent_path();
  std::string cmd = "timeout -k 5 240 '" + std::string(DEMO_SOURCE_DIR) + "/tools/av-sync.sh' --starts 3 --build '" +
                    build.string() + "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
  int status = std::system(cmd.c_str());
  std::string out = ReadFile(dir / "out");
  if (!(WIFEXITED(status) && WEXITSTATUS(status) <= 1)) out += "\nthe probe failed:\n" + ReadFile(dir / "err");
  return out;
}

}  // namespace

// A probe whose figures do not hold is run once more (a machine busy with
// other work for a moment); the second must hold.
TEST(AvSync, PictureAndSoundTogetherAfterEveryStartResumeAndLanding) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the address sanitizer the program is several times slower and the
  // figure would be the sanitizer's; the live paths the probe drives run
  // under it in the other live tests.
  GTEST_SKIP() << "a timing figure, measured on the plain build";
#endif
  if (std::system("{ command -v pulseaudio && command -v parec && command -v pacat && command -v Xvfb && "
                  "command -v xdotool && command -v ffmpeg; } >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs pulseaudio, pulseaudio-utils, xvfb, xdotool and ffmpeg";
  ScratchDir dir("av-sync");
  std::string first = Probe(dir.path), wrong = Judge(first);
  if (wrong.empty()) return;
  std::string second = Probe(dir.path);
  EXPECT_EQ(Judge(second), "") << "first:\n" << wrong << first << "\nagain:\n" << second;
}
