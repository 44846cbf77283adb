// The live host's jumps and keys in an X server (Xvfb), pressed as a person
// presses them: X key events reach the window (tests/live_controls.sh).
// Every frame a jump lands on is checked against the virtual clock's plain
// run; pause, volume and back against the window, the sound played (SDL's
// disk driver) and the host's own event log.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>

#include "demo_run.h"
#include "support/host_log.h"

namespace fs = std::filesystem;

namespace {

bool ToolsPresent() {
  return std::system("{ command -v xvfb-run && command -v xdotool && command -v xprop && "
                     "command -v xwininfo && command -v ffmpeg; } >/dev/null 2>&1") == 0;
}

// Runs the script's part `what` in a fresh X server; its files land in `out`.
// The script waits for events, not for set times; the timeout only ends a
// run that hangs.
void RunInX(const std::string& what, const fs::path& out, const std::string& audio) {
  std::string cmd = audio + " " + LiveLeakOptions(out) + " timeout -k 5 600 " + XvfbRun(out) + " '" +
                    DEMO_SOURCE_DIR + "/tests/live_controls.sh' '" + DEMO_BINARY + "' '" +
                    DEMO_DATA_DIR + "' '" + out.string() + "' " + what + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(fs::exists(out / "errors")) << ReadFile(out / "errors");
}

// The plain virtual run's frame log, and its line R, as the tests compare them.
std::vector<std::string> PlainLog(const std::vector<std::string>& options, const fs::path& scratch) {
  auto log = scratch / "plain.log";
  std::vector<std::string> args = {"--seed", "1", "--frame-log", log.string(), "--data", DEMO_DATA_DIR};
  args.insert(args.end(), options.begin(), options.end());
  DemoRun run = RunDemo(args, scratch);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return ReadLines(log);
}

std::string PlainLine(const std::vector<std::string>& options, long r, const fs::path& scratch) {
  auto lines = PlainLog(options, scratch);
  return r >= 1 && size_t(r) <= lines.size() ? lines[size_t(r - 1)] : "";
}

// The script's "landed" file: per line, what was jumped to (a scene, a
// moment, "dialogue"), then the frame-log line of the frame it landed on.
struct Landing {
  std::string target;
  long r = 0;
  std::string frame;
};

std::vector<Landing> ReadLandings(const fs::path& file) {
  std::vector<Landing> landings;
  for (const std::string& line : ReadLines(file)) {
    Landing l;
    std::istringstream in(line);
    in >> l.target >> l.r;
    l.frame = line.substr(std::min(line.size(), l.target.size() + 1));
    landings.push_back(l);
  }
  return landings;
}

int64_t Size(const fs::path& file) { return std::stoll(ReadFile(file)); }

// Non-zero 16-bit samples of the sound played between two byte offsets.
double SoundShare(const std::string& sound, int64_t from, int64_t to) {
  int64_t nonzero = 0, count = 0;
  for (int64_t i = from & ~1; i + 1 < to && i + 1 < int64_t(sound.size()); i += 2, ++count)
    nonzero += (sound[size_t(i)] | sound[size_t(i + 1)]) != 0;
  return count ? double(nonzero) / double(count) : -1;
}

}  // namespace

// Each scene alone, a moment, and a scene after the set-up dialogue, from
// the start: the first picture is the plain run's frame, R, FrameCount,
// row, screen and palette alike (the dialogue takes no demo time).
TEST(LiveJump, LandsOnThePlainRunsFrame) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool, xprop, xwininfo and ffmpeg";
  ScratchDir dir("live-jump");
  RunInX("scenes", dir.path, "SDL_AUDIODRIVER=dummy");
  auto landed = ReadLandings(dir.path / "landed");
  ASSERT_EQ(landed.size(), 9u) << ReadFile(dir.path / "stderr");
  for (const Landing& l : landed) {
    std::vector<std::string> options = {"--scenes", l.target == "dialogue" ? "mask" : l.target};
    if (l.target == "20") options = {};
    EXPECT_EQ(l.frame, PlainLine(options, l.r, dir.path)) << l.target;
    if (l.target == "20") {
      EXPECT_EQ(l.r, 1400);  // the frame on screen 20 s in
    }
  }
}

// The torus alone: its own fade shows; the light scene's step, left out,
// fades a cleared screen, and that is jumped through to the closing picture.
TEST(LiveJump, LastListedSceneIsFollowedByTheClosingPicture) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool, xprop, xwininfo and ffmpeg";
  ScratchDir dir("live-after-last");
  RunInX("after-last", dir.path, "SDL_AUDIODRIVER=dummy");
  const std::vector<Event> log = HostLog(dir.path / "host.log");
  std::vector<JumpEvent> jumps = JumpEvents(log, "jump"), landed = JumpEvents(log, "land");
  ASSERT_EQ(landed.size(), 2u) << ReadFile(dir.path / "host.log") << ReadFile(dir.path / "stderr");
  ASSERT_EQ(jumps.size(), 2u) << ReadFile(dir.path / "host.log");
  EXPECT_EQ(landed[0].scene, "torus");
  EXPECT_EQ(landed[1].scene, "closing");
  const std::vector<std::string> plain = PlainLog({"--scenes", "torus"}, dir.path);
  ASSERT_LE(size_t(landed[0].r), plain.size());
  EXPECT_EQ(landed[0].frame, plain[size_t(landed[0].r - 1)]);

  // In the plain run: the torus step's last frame (its fade's darkest, the
  // frame before the cleared screen) and the closing picture's first.
  const std::string zeros(64000, '\0');
  char cleared[9];
  std::snprintf(cleared, sizeof cleared, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size())));
  long torus_end = 0, closing = 0;
  for (long r = landed[0].r; r <= long(plain.size()) && !closing; ++r) {
    bool clear = Field(plain[size_t(r - 1)], 4) == cleared;
    if (clear && !torus_end) torus_end = r - 1;
    if (!clear && torus_end) closing = r;
  }
  ASSERT_GT(closing, 0);

  // Live, the torus takes as long as the machine lets it; the second jump
  // begins as its step ends. From there the jump is the plain run's steps:
  // the light step's fade of the cleared screen, then the closing picture,
  // whatever frame it began on. A fade played live first would leave the
  // jump a fade short.
  const JumpEvent& after = jumps[1];
  EXPECT_EQ(landed[1].r - after.r, closing - torus_end)
      << "the jump began at " << after.r << ", the plain torus step ends at " << torus_end;
  // FrameCount counts every second retrace, live and plain alike.
  const long counted = std::stol(Field(plain[size_t(closing - 1)], 2));
  const long step = std::stol(Field(plain[size_t(closing)], 2)) - counted;
  const long later = landed[1].r - closing + step;
  EXPECT_TRUE(LandedAfterLivePlay(landed[1], plain[size_t(closing - 1)], landed[1].r,
                                  counted + (later >= 0 ? later / 2 : -((1 - later) / 2)), plain));
  // The jump carried the music along with the picture: at its landing the
  // music stands no further from where the plain run has it at that frame
  // than it stood as the jump began (a loaded machine's sound device may
  // have left it behind or ahead there; the jump keeps that, or mends it).
  ASSERT_GE(after.music, 0) << ReadFile(dir.path / "host.log");
  EXPECT_LE(std::abs(landed[1].music - PlainMusicAt(plain, landed[1].r)),
            std::abs(after.music - PlainMusicAt(plain, after.r)))
      << "the music at sample frame " << after.music << " as the jump began at " << after.r << ", "
      << landed[1].music << " as it landed at " << landed[1].r;
}

// Skip, back (a restart that keeps the window's place and full-screen
// state, the volume and mute), pause with Space and the Pause key, mute
// and volume, each as the window's keys; none of them reaches the PC.
TEST(LiveKeys, DoWhatTheySay) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool, xprop, xwininfo and ffmpeg";
  ScratchDir dir("live-keys");
  RunInX("keys", dir.path, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + (dir.path / "sound.raw").string() + "'");
  const std::vector<Event> log = HostLog(dir.path / "host.log");
  auto events = Events(dir.path / "host.log");

  // --start wobble, N to tunnel one, B back to the warp (tunnel one began
  // less than 3 s before), PageUp back to the warp's own start: every
  // landing is the plain run's frame, the one after live play with the row
  // of the music where the device had played it to.
  auto& land = events["land"];
  ASSERT_EQ(land.size(), 4u) << ReadFile(dir.path / "host.log");
  const std::vector<std::string> plain = PlainLog({}, dir.path);
  ASSERT_GT(plain.size(), 2216u);
  const std::string warp = plain[1546 - 1], tunnel = plain[2216 - 1];
  EXPECT_EQ(land[0][0], "wobble");
  EXPECT_EQ(Join(land[0], 1), warp);
  EXPECT_EQ(land[1][0], "tunnel1");
  EXPECT_TRUE(LandedAfterLivePlay(JumpEvents(log, "land")[1], tunnel, 2216, std::stol(Field(tunnel, 2)), plain));
  for (int i : {2, 3}) {
    EXPECT_EQ(land[size_t(i)][0], "wobble") << i;
    EXPECT_EQ(Join(land[size_t(i)], 1), warp) << i;
  }
  // The back keys acted at the demo time the host logged: the first within
  // 3 s (210 frames) of tunnel one's first frame, the second more than 3 s
  // after the warp's.
  auto& back = events["back"];
  ASSERT_EQ(back.size(), 2u) << ReadFile(dir.path / "host.log");
  EXPECT_LT(std::stol(back[0][0]), 2216 + 210);
  EXPECT_GE(std::stol(back[1][0]), 1546 + 210);
  ASSERT_EQ(events["restart"].size(), 2u);
  for (const auto& restart : events["restart"]) EXPECT_EQ(Join(restart, restart.size() - 2), "--start wobble");
  EXPECT_EQ(ReadFile(dir.path / "geometry-after"), ReadFile(dir.path / "geometry-before"));
  EXPECT_NE(ReadFile(dir.path / "geometry-before").find("Width: 800"), std::string::npos);
  // What each restart kept (the place out of full screen, whether full
  // screen, the volume and mute), and the window each fresh program opened.
  // Under a bare X server full screen need not change what the window looks
  // like, so the host's own account of it is what is checked.
  auto& kept = events["kept"];
  ASSERT_EQ(kept.size(), 2u) << ReadFile(dir.path / "host.log");
  EXPECT_EQ(Join(kept[0], 2), "800 600 windowed -3");
  EXPECT_EQ(Join(kept[1], 2), "800 600 full -3 muted");
  auto& opened = events["window"];
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[0].back(), "windowed");
  EXPECT_EQ(Join(opened[1], 0), "800 600 windowed");
  EXPECT_EQ(opened[2].back(), "full");
  EXPECT_NE(ReadFile(dir.path / "title-restarted").find(" \u2014 volume -3 dB"), std::string::npos)
      << ReadFile(dir.path / "title-restarted");
  EXPECT_NE(ReadFile(dir.path / "title-full").find(" \u2014 muted"), std::string::npos)
      << ReadFile(dir.path / "title-full");

  // Pause: the picture stays, the sound stops, and both go on from exactly
  // where they stood: R, FrameCount and the sample heard are unchanged.
  auto& pause = events["pause"];
  auto& resume = events["resume"];
  ASSERT_EQ(pause.size(), 3u);
  ASSERT_EQ(resume.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Join(pause[i], 0), Join(resume[i], 0)) << i;
  EXPECT_EQ(ReadFile(dir.path / "paused-1.png"), ReadFile(dir.path / "paused-2.png"));
  EXPECT_NE(ReadFile(dir.path / "paused-1.png"), ReadFile(dir.path / "playing.png"));
  // More than a second of play between (the title's clock two steps on):
  // the picture's clock and the music's both moved, FrameCount once every
  // second frame, and neither ran ahead of the time the host logged between
  // the two lines (the sound device's rate is within 2 % of its own
  // and it may hold two blocks of 1024 frames). A loaded machine may leave
  // either behind.
  long frames = std::stol(pause[1][0]) - std::stol(resume[0][0]);
  long ticks = std::stol(pause[1][1]) - std::stol(resume[0][1]);
  long heard = std::stol(pause[1][2]) - std::stol(resume[0][2]);
  std::vector<long> pause_ms, resume_ms;
  for (const Event& e : log) {
    if (e.word == "pause") pause_ms.push_back(e.ms);
    if (e.word == "resume") resume_ms.push_back(e.ms);
  }
  const long played_ms = pause_ms.at(1) - resume_ms.at(0);
  EXPECT_GE(frames, 70);
  EXPECT_LE(std::abs(frames - 2 * ticks), 1);
  EXPECT_LE(frames, played_ms * 70 / 1000 + 1);
  EXPECT_GT(heard, 0);
  EXPECT_LE(heard, played_ms * 44100 / 1000 * 102 / 100 + 2 * 1024);

  // The sound played (8 KB, two device blocks, after each key for the
  // device's own queue): silent while paused and while muted, music after.
  const std::string sound = ReadFile(dir.path / "heard.raw");
  auto at = [&](const char* name) { return Size(dir.path / (std::string(name) + ".size")); };
  EXPECT_GT(at("paused-to") - at("paused-from"), 8192 + 30000);
  EXPECT_EQ(SoundShare(sound, at("paused-from") + 8192, at("paused-to")), 0.0);
  EXPECT_GT(SoundShare(sound, at("resumed") + 8192, at("resumed") + 8192 + 44100), 0.5);
  EXPECT_GT(at("muted-to") - at("muted-from"), 8192 + 30000);
  EXPECT_EQ(SoundShare(sound, at("muted-from") + 8192, at("muted-to")), 0.0);

  std::vector<std::string> volume;
  for (const auto& v : events["volume"]) volume.push_back(Join(v, 0));
  EXPECT_EQ(volume, (std::vector<std::string>{"-3", "-3 muted", "-3", "-6", "-9", "-6", "-3", "0",
                                              "-3", "-3 muted"}));

  // The scan codes that reached port 60h: Esc's press and release, with the
  // pause key's press and release, pressed while it was held, kept out from
  // between; no other key pressed (skip, back, pause, volume, mute, full
  // screen) reached it. "+" is Shift and "=" on the test's US keymap: the
  // Shift is the PC's key, as on a PC.
  std::vector<std::string> codes;
  bool paused_with_esc = false;
  for (const std::string& line : ReadLines(dir.path / "host.log")) {
    std::istringstream in(line);
    std::string ms, word, code;
    in >> ms >> word >> code;
    if (word == "key" && code != "2a" && code != "aa") codes.push_back(code);
    if (word == "pause" && codes.size() == 1) paused_with_esc = true;
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"01", "81"}));
  EXPECT_TRUE(paused_with_esc);

  // The title names the program, the scene and the demo time.
  EXPECT_EQ(ReadFile(dir.path / "title-wobble").rfind("morvademo \u2014 Picture warp \u2014 00:2", 0), 0u)
      << ReadFile(dir.path / "title-wobble");
  EXPECT_NE(ReadFile(dir.path / "title-paused").find(" \u2014 paused"), std::string::npos);
  EXPECT_NE(ReadFile(dir.path / "title-volume").find(" \u2014 volume -9 dB"), std::string::npos);

  // The keys' hint once, at the first start only; the run ended by SIGTERM.
  const std::string err = ReadFile(dir.path / "stderr");
  size_t hint = err.find("morvademo: keys: Space pause, PageDown/N next scene, PageUp/B back");
  EXPECT_NE(hint, std::string::npos) << err;
  EXPECT_EQ(err.find("keys:", hint + 20), std::string::npos) << err;
  EXPECT_EQ(ReadFile(dir.path / "rc"), "143\n");
}

// From the torus, N twice at once skips the light scene too; on the
// closing picture PageDown ends the run as a finished one, and no key of
// these reached the PC. A --start past the demo's end says, as under the
// virtual clock, where the run ended before it.
TEST(LiveKeys, SkipTwiceGoesTwoScenesOnAndOnTheClosingPictureToTheEnd) {
  if (!ToolsPresent()) GTEST_SKIP() << "needs xvfb-run, xdotool, xprop, xwininfo and ffmpeg";
  ScratchDir dir("live-closing");
  RunInX("closing", dir.path, "SDL_AUDIODRIVER=dummy");
  auto land = Events(dir.path / "host.log")["land"];
  ASSERT_EQ(land.size(), 2u) << ReadFile(dir.path / "host.log");
  EXPECT_EQ(land[0][0], "torus");
  EXPECT_EQ(land[1][0], "closing");
  EXPECT_EQ(ReadFile(dir.path / "rc"), "0\n");
  const std::string out = ReadFile(dir.path / "stdout");
  const std::string farewell = "...ja Morvakell\xC3\xA4kin on asiaa!\n";
  ASSERT_GE(out.size(), farewell.size());
  EXPECT_EQ(out.substr(out.size() - farewell.size()), farewell);
  EXPECT_EQ(Events(dir.path / "host.log").count("key"), 0u);
  // The skip to the end is no --start of the user's: nothing said of one.
  EXPECT_EQ(ReadFile(dir.path / "stderr").find("--start asks for"), std::string::npos);

  EXPECT_EQ(ReadFile(dir.path / "past-end-rc"), "0\n");
  DemoRun virtual_run = RunDemo({"--seed", "1", "--data", DEMO_DATA_DIR, "--start", "100", "--frame-log",
                                 (dir.path / "past-end.log").string()},
                                dir.path);
  const std::string said = "morvademo: the run ended at 01:16, before the moment --start asks for\n";
  EXPECT_NE(virtual_run.err.find(said), std::string::npos) << virtual_run.err;
  EXPECT_NE(ReadFile(dir.path / "past-end-stderr").find(said), std::string::npos)
      << ReadFile(dir.path / "past-end-stderr");
}
