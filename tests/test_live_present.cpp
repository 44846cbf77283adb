// The window's picture on the graphics card (Mesa's GL under Xvfb), grabbed
// from X as a person sees it (tests/live_present.sh): the sharp look is the
// emulated frame scaled by the window's rule, pixel for pixel; the CRT look
// shows the VGA's 400 scanlines; the on-screen display comes and goes over
// an unchanged paused picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "demo_run.h"
#include "platform/live/live.h"

namespace fs = std::filesystem;

namespace {

// The window's size in the run being judged: 1280x960 (--scale 4) for the
// looks, 640x480 for the fallback.
int kWidth = 1280, kHeight = 960;

bool ToolsPresent() {
  return std::system("{ command -v xvfb-run && command -v xdotool && command -v import && "
                     "command -v convert; } >/dev/null 2>&1") == 0;
}

struct Rgb {
  int r, g, b;
};

Rgb PixelOf(const std::string& image, int width, int x, int y) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(image.data()) + (size_t(y) * width + x) * 3;
  return {p[0], p[1], p[2]};
}

// The frame scaled as the window's CPU scaler does it: columns widened
// (whole factors, seams blended), then rows, each byte mixed by weight/256.
Rgb SharpPixel(const std::string& frame, int x, int y) {
  ScaleTap column = SharpTap(x, 320, kWidth), row = SharpTap(y, 200, kHeight);
  auto widened = [&](int source_row) {
    Rgb a = PixelOf(frame, 320, column.first, source_row);
    if (column.weight == 0) return a;
    Rgb b = PixelOf(frame, 320, column.first + 1, source_row);
    auto mix = [&](int u, int v) { return (u * (256 - column.weight) + v * column.weight) >> 8; };
    return Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
  };
  Rgb top = widened(row.first);
  if (row.weight == 0) return top;
  Rgb bottom = widened(row.first + 1);
  auto mix = [&](int u, int v) { return (u * (256 - row.weight) + v * row.weight) >> 8; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
}

long LogTime(const std::string& log, const std::string& event) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    size_t space = line.find(' ');
    if (line.compare(space + 1, event.size(), event) == 0) return std::stol(line.substr(0, space));
  }
  return -1;
}

// Runs tests/live_present.sh in a fresh X server with GLX; its files land
// in `dir`.
void RunInX(const fs::path& dir, const std::string& mode) {
  std::string cmd = "SDL_AUDIODRIVER=dummy " + LiveLeakOptions(dir) + " timeout -k 5 120 xvfb-run -a -n " +
                    std::to_string(200 + ::getpid() % 700) +
                    " -s '-screen 0 1280x1024x24 +extension GLX' '" + DEMO_SOURCE_DIR + "/tests/live_present.sh' '" +
                    DEMO_BINARY + "' '" + DEMO_DATA_DIR + "' '" + dir.string() + "' " + mode + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_FALSE(fs::exists(dir / "errors")) << ReadFile(dir / "errors") << ReadFile(dir / "host.log");
}

// Pixels of the grab off the sharp rule's (by more than a level or two of
// rounding).
int OffTheRule(const std::string& frame, const std::string& grab) {
  int off = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb want = SharpPixel(frame, x, y), got = PixelOf(grab, kWidth, x, y);
      if (std::abs(want.r - got.r) > 2 || std::abs(want.g - got.g) > 2 || std::abs(want.b - got.b) > 2) ++off;
    }
  }
  return off;
}

// The number of cycles over the image's height at which its row means
// swing the most (past the slow changes of the picture itself).
int StrongestRowPeriod(const std::string& image, int width, int height) {
  std::vector<double> means(size_t(height), 0.0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb p = PixelOf(image, width, x, y);
      means[size_t(y)] += p.r + p.g + p.b;
    }
  }
  int strongest = 0;
  double best = 0;
  for (int k = 8; k <= height / 2; ++k) {
    double re = 0, im = 0;
    for (int y = 0; y < height; ++y) {
      re += means[size_t(y)] * std::cos(2 * M_PI * k * y / height);
      im += means[size_t(y)] * std::sin(2 * M_PI * k * y / height);
    }
    if (re * re + im * im > best) best = re * re + im * im, strongest = k;
  }
  return strongest;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(LivePresent, LooksAndTheOnScreenDisplayAsGrabbedFromX) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
  ScratchDir dir("live-present");
  kWidth = 1280, kHeight = 960;
  RunInX(dir.path, "looks");
  if (HasFatalFailure()) return;
  const std::string log = ReadFile(dir.path / "host.log");
  // The graphics card's path was taken, and nothing said it was not.
  EXPECT_NE(log.find(" present gl "), std::string::npos) << log;
  EXPECT_EQ(ReadFile(dir.path / "stderr").find("on the CPU"), std::string::npos);

  const std::string frame = ReadFile(dir.path / "frame.rgb");
  const std::string sharp = ReadFile(dir.path / "sharp.rgb");
  const std::string crt = ReadFile(dir.path / "crt.rgb");
  const std::string keys = ReadFile(dir.path / "keys.rgb");
  ASSERT_EQ(frame.size(), size_t(320 * 200 * 3));
  for (const std::string* grab : {&sharp, &crt, &keys}) ASSERT_EQ(grab->size(), size_t(kWidth * kHeight * 3));

  // Sharp: every pixel as the rule gives it.
  EXPECT_EQ(OffTheRule(frame, sharp), 0) << "pixels of the sharp look off the scaler's rule";

  // CRT: the row means' strongest period is a 400th of the picture's height,
  // in the window and in the 4:3 screenshot taken while the look is on.
  EXPECT_EQ(StrongestRowPeriod(crt, kWidth, kHeight), 400) << "cycles over the picture's " << kHeight << " rows";
  const std::string wide = ReadFile(dir.path / "shot-4x3.rgb");
  if (!wide.empty()) {
    ASSERT_EQ(wide.size(), size_t(1600 * 1200 * 3));
    EXPECT_EQ(StrongestRowPeriod(wide, 1600, 1200), 400) << "cycles over the 4:3 shot's 1200 rows";
  }

  // The keys' help covers a box at the picture's top left and nothing else;
  // taken away, the paused picture is as it was (the script waited for it).
  int changed = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Rgb a = PixelOf(sharp, kWidth, x, y), b = PixelOf(keys, kWidth, x, y);
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      ++changed;
      if (x >= kWidth * 3 / 4 || y >= kHeight * 3 / 4) ++outside;
    }
  }
  EXPECT_GT(changed, 10000);
  EXPECT_EQ(outside, 0);
  // The pause's message was up for its 1.5 s before it went.
  long shown = LogTime(log, "osd Paused"), gone = LogTime(log, "osd off");
  ASSERT_GE(shown, 0) << log;
  EXPECT_GE(gone - shown, 1500) << log;
}

// Where GL cannot load, the CPU's scaler draws the same picture, said once;
// a window past what it draws is brought back within it, said once.
TEST(LivePresent, TheFallbackScalesOnTheCpuWithinItsBound) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
  ScratchDir dir("live-fallback");
  kWidth = 640, kHeight = 480;
  RunInX(dir.path, "fallback");
  if (HasFatalFailure()) return;
  const std::string err = ReadFile(dir.path / "stderr");
  EXPECT_EQ(Count(err, "the picture is scaled on the CPU"), 1u) << err;
  EXPECT_EQ(Count(err, "larger than the software scaler draws"), 1u) << err;
  EXPECT_NE(ReadFile(dir.path / "host.log").find(" present software"), std::string::npos);
  const std::string frame = ReadFile(dir.path / "frame.rgb"), sharp = ReadFile(dir.path / "sharp.rgb");
  ASSERT_EQ(sharp.size(), size_t(kWidth * kHeight * 3));
  EXPECT_EQ(OffTheRule(frame, sharp), 0);
  std::istringstream size(ReadFile(dir.path / "size-after"));
  long w = 0, h = 0;
  size >> w >> h;
  EXPECT_GT(w, 0);
  EXPECT_LE(w * h, long(7680) * 4320) << w << "x" << h;
  EXPECT_EQ(ReadFile(dir.path / "rc"), "143\n");
}

// --scale larger than the screen's usable area opens the largest window
// that fits, with a line saying so.
TEST(LivePresent, ScaleIsFittedToTheScreen) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
  ScratchDir dir("live-scale");
  const std::string log = (dir.path / "host.log").string(), err = (dir.path / "stderr").string();
  std::string cmd = "SDL_AUDIODRIVER=dummy MORVADEMO_HOST_LOG='" + log + "' " + LiveLeakOptions(dir.path) +
                    " timeout -k 5 60 " + XvfbRun() + " bash -c '\"$0\" --no-setup --scale 9 2>\"$1\" & p=$!; " +
                    "for i in $(seq 200); do grep -q \" window \" \"$2\" 2>/dev/null && break; sleep 0.05; done; " +
                    "kill -TERM $p; wait $p' '" + DEMO_BINARY + "' '" + err + "' '" + log + "' >/dev/null 2>&1";
  std::system(cmd.c_str());
  std::istringstream lines(ReadFile(dir.path / "host.log"));
  long w = 0, h = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string ms, event;
    if (words >> ms >> event && event == "window") words >> w >> h;
  }
  // The screen is 1024x768: three times 320x240 is the most that fits.
  EXPECT_EQ(w, 960) << ReadFile(dir.path / "host.log");
  EXPECT_EQ(h, 720);
  EXPECT_NE(ReadFile(dir.path / "stderr").find("--scale 9 is larger than the screen's usable area (1024x768)"),
            std::string::npos)
      << ReadFile(dir.path / "stderr");
}

// Enter three times, typed as soon as the window is there (while the
// start-up text shows, before the set-up dialogue reads the keyboard),
// answers the dialogue: the title scene follows.
TEST(LivePresent, KeysTypedAheadAnswerTheSetUpDialogue) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool and ImageMagick";
  ScratchDir dir("live-type-ahead");
  const std::string log = (dir.path / "host.log").string();
  std::string cmd = "SDL_AUDIODRIVER=dummy MORVADEMO_HOST_LOG='" + log + "' " + LiveLeakOptions(dir.path) +
                    " timeout -k 5 60 " + XvfbRun() + " bash -c '\"$0\" --seed 1 >/dev/null 2>&1 & p=$!; " +
                    "id=$(xdotool search --sync --class morvademo | head -1); " +
                    "xdotool key --window $id Return Return Return; " +
                    "for i in $(seq 300); do grep -q \" shows title \" \"$1\" 2>/dev/null && break; sleep 0.05; done; " +
                    "kill -TERM $p; wait $p' '" + DEMO_BINARY + "' '" + log + "' >/dev/null 2>&1";
  std::system(cmd.c_str());
  const std::string text = ReadFile(dir.path / "host.log");
  EXPECT_EQ(Count(text, " key 1c\n"), 3u) << text;
  EXPECT_NE(text.find(" shows title "), std::string::npos) << text;
}

// Under a window manager, which places a new window's frame where its inside
// was asked to be, the back key's restart leaves the window where it stood
// (it came 1 px right and 20 px down each time).
TEST(LivePresent, BackKeepsTheWindowWhereItStood) {
  if (!ToolsPresent() || std::system("command -v twm >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xvfb-run, xdotool, ImageMagick and twm";
  ScratchDir dir("live-restart-place");
  RunInX(dir.path, "restart");
  if (HasFatalFailure()) return;
  const std::string before = ReadFile(dir.path / "place-before");
  EXPECT_NE(before.find("Absolute upper-left Y"), std::string::npos) << before;
  EXPECT_EQ(ReadFile(dir.path / "place-after"), before);
}
