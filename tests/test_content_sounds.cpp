// How the generated music sounds once the player plays it: its
// expression, dynamics, mix, spectrum and ending. Each check prints its
// figure and names it when it fails.
#include <gtest/gtest.h>
#include <unistd.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/content_data.h"

namespace fs = std::filesystem;

using namespace content_data;

namespace {

// ---------------------------------------------------------------- music

constexpr int kRate = 44100;
// FrameCount values become seconds of music through this factor: tick 1180 falls at 1180 / 35 =
// 33.7 s.
constexpr double kTick = 1.0 / 35;  // seconds of one tick of FrameCount

// The module rendered from its start as mono samples, with only the given
// instruments heard (empty: all of them).
std::vector<float> Render(double seconds, const std::vector<std::string>& only = {}) {
  Bytes file = Data("tamrisko.s3m");
  // The extended handle is needed for the interactive interface, which can mute single
  // instruments. A module that fails to load gives an empty vector, which the callers' size and
  // level checks then see.
  openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(file.data(), file.size(), nullptr, nullptr,
                                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!ext) return {};
  // This handle belongs to ext, so it is not destroyed on its own; destroying ext at the end
  // releases both.
  openmpt_module* mod = openmpt_module_ext_get_module(ext);
  // Repeating without end lets the render run past the module's own length, so the requested
  // seconds set the size of the result.
  openmpt_module_set_repeat_count(mod, -1);
  if (!only.empty()) {
    openmpt_module_ext_interface_interactive ia{};
    openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &ia, sizeof ia);
    // Samples stand in for instruments here: the name comes from sample i and the same index is
    // muted. A sample without a name counts as the empty string.
    for (int i = 0; i < openmpt_module_get_num_samples(mod); ++i) {
      const char* n = openmpt_module_get_sample_name(mod, i);
      bool keep = std::find(only.begin(), only.end(), std::string(n ? n : "")) != only.end();
      openmpt_free_string(n);
      ia.set_instrument_mute_status(ext, i, keep ? 0 : 1);
    }
  }
  size_t frames = size_t(seconds * kRate);
  std::vector<float> stereo(2 * 4096), mono;
  mono.reserve(frames);
  while (mono.size() < frames) {
    size_t want = std::min<size_t>(4096, frames - mono.size());
    size_t got = openmpt_module_read_interleaved_float_stereo(mod, kRate, want, stereo.data());
    // Nothing more to read ends the render early, so the result can be shorter than asked.
    if (got == 0) break;
    // Averaging the two channels keeps the scale: left 0.4 and right 0.2 give 0.3, while a sound
    // in opposite phase on both sides cancels out.
    for (size_t i = 0; i < got; ++i) mono.push_back(0.5f * (stereo[2 * i] + stereo[2 * i + 1]));
  }
  openmpt_module_ext_destroy(ext);
  return mono;
}

// Level of a stretch of s, given in seconds, relative to a full scale of 1.0. The end is cut to
// the samples there are. A steady 0.1 has mean square 0.01, hence -20 dB; the 1e-12 keeps silence
// at -120 dB instead of minus infinity.
double RmsDb(const std::vector<float>& s, double from_s, double to_s) {
  size_t a = size_t(from_s * kRate), b = std::min(s.size(), size_t(to_s * kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return 10 * std::log10(sum / std::max<size_t>(1, b - a) + 1e-12);
}

// In-place radix-2 transform; the size must be a power of two. The result is not scaled, which
// does not matter to BandShare, since it only takes a ratio of energies.
void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  // Puts the elements in bit-reversed order, with j counting as i does but from the top bit down.
  // For n = 8, i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only when i < j keeps a pair from
  // being swapped back.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Each pass joins neighbouring transforms of len / 2 into ones of len, with u stepping through
  // the powers of the root w.
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(-2 * M_PI / double(len)), std::sin(-2 * M_PI / double(len)));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> u(1, 0);
      for (size_t k = 0; k < len / 2; ++k) {
        std::complex<double> x = a[i + k], y = a[i + k + len / 2] * u;
        a[i + k] = x + y;
        a[i + k + len / 2] = x - y;
        u *= w;
      }
    }
  }
}

// Share of the energy between lo and hi Hz, from windowed blocks.
double BandShare(const std::vector<float>& s, double lo, double hi) {
  const size_t n = 8192;
  double band = 0, total = 0;
  std::vector<std::complex<double>> a(n);
  // Blocks do not overlap, and a rest shorter than 8192 samples is left out. Energies add up over
  // the blocks, so loud passages weigh more than quiet ones.
  for (size_t at = 0; at + n <= s.size(); at += n) {
    // The Hann window fades both ends of the block to keep strong low notes from leaking into the
    // higher bands. Assigning a real value also clears the imaginary part left by the previous
    // block.
    for (size_t i = 0; i < n; ++i) a[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n));
    Fft(a);
    // Bin 0 is the constant offset, and the bins above n / 2 mirror the lower ones for real input.
    // Bins are 44100 / 8192 = 5.38 Hz apart, so a band from 2000 Hz starts at k = 372.
    for (size_t k = 1; k < n / 2; ++k) {
      double e = std::norm(a[k]), f = double(k) * kRate / n;
      total += e;
      if (f >= lo && f < hi) band += e;
    }
  }
  return total > 0 ? band / total : 0;
}

// The module's pattern cells as the player reads them.
struct Cells {
  long rows = 0, commands = 0;
};

// Walks the order list rather than the patterns, so a pattern that is ordered twice counts twice.
// A module that does not load leaves rows at 0, which the caller asserts against before dividing.
Cells CountPlayedCells() {
  Openmpt mpt(Data("tamrisko.s3m"));
  openmpt_module* mod = mpt.mod;
  Cells c;
  if (!mod) return c;
  int channels = openmpt_module_get_num_channels(mod);
  for (int o = 0; o < openmpt_module_get_num_orders(mod); ++o) {
    int p = openmpt_module_get_order_pattern(mod, o);
    bool broke = false;
    for (int r = 0; r < openmpt_module_get_pattern_num_rows(mod, p) && !broke; ++r) {
      ++c.rows;
      for (int ch = 0; ch < channels; ++ch) {
        int cmd = openmpt_module_get_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_EFFECT);
        if (cmd == 0) continue;
        ++c.commands;
        const char* text =
            openmpt_module_format_pattern_row_channel_command(mod, p, r, ch, OPENMPT_MODULE_COMMAND_EFFECT);
        // C breaks the pattern and B jumps to another order, so later rows of this pattern are not
        // heard. The channel loop still finishes the row: a break in row 31 leaves 32 rows
        // counted.
        if (text && (text[0] == 'C' || text[0] == 'B')) broke = true;
        openmpt_free_string(text);
      }
    }
  }
  return c;
}

// When the demo stops the music: the FrameCount of the frame log's last
// line, after the closing picture's fade of 64 ticks.
double StopTick() {
  // The static keeps the result, so the demo runs once per process however many tests ask. The
  // process id in the directory name keeps test processes running at the same time apart.
  static double stop = [] {
    fs::path dir = fs::temp_directory_path() / ("content-looks-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string cmd = std::string("'") + DEMO_BINARY + "' --seed 1 --data '" + DEMO_DATA_DIR + "' --frame-log '" +
                      (dir / "run.log").string() + "' >/dev/null 2>&1";
    // Stays 0 if the demo fails or logs nothing readable; the tests' lower bounds on the running
    // time then stop them.
    double tick = 0;
    if (std::system(cmd.c_str()) == 0) {
      std::ifstream in(dir / "run.log");
      for (std::string line; std::getline(in, line);) {
        long r = 0, frame_count = 0;
        char mode = 0;
        // Lines that do not match the three fields are skipped, and each match overwrites the
        // last, leaving the final frame's count.
        if (std::sscanf(line.c_str(), "%ld %c %ld", &r, &mode, &frame_count) == 3) tick = double(frame_count);
      }
    }
    fs::remove_all(dir);
    return tick;
  }();
  return stop;
}
constexpr double kFadeTicks = 64;

}  // namespace

TEST(ContentLooks, MusicIsPlayedWithExpression) {
  Cells c = CountPlayedCells();
  ASSERT_GT(c.rows, 0);
  // Commands are counted per channel, so a row with effects in three channels adds three and the
  // figure can exceed 1.
  double per_row = double(c.commands) / c.rows;
  std::printf("music: %.2f effect commands per row (%ld over %ld rows)\n", per_row, c.commands, c.rows);
  EXPECT_GE(per_row, 0.3) << "effect commands per played row";
}

TEST(ContentLooks, MusicHasADynamicArcAndAnEnding) {
  const double stop = StopTick(), fade = stop - kFadeTicks;
  // Beyond 2000 ticks the fade starts after 55 s, so there are at least 13 windows and the
  // minimum, maximum and median below exist.
  ASSERT_GT(stop, 2000) << "the demo's run";
  std::vector<float> mix = Render(stop * kTick);
  ASSERT_GT(mix.size(), size_t(70 * kRate));
  std::vector<double> windows;
  std::string line;
  // Only whole windows before the fade count, so the quiet ending cannot widen the loudness range.
  for (double t = 0; t + 4 <= fade * kTick; t += 4) {
    windows.push_back(RmsDb(mix, t, t + 4));
    char buf[16];
    std::snprintf(buf, sizeof buf, " %.1f", windows.back());
    line += buf;
  }
  double loudest = *std::max_element(windows.begin(), windows.end());
  double range = loudest - *std::min_element(windows.begin(), windows.end());
  // The two black waits between the scenes are breakdowns.
  double wait_one = RmsDb(mix, 1180 * kTick, 1320 * kTick), wait_two = RmsDb(mix, 1490 * kTick, 1630 * kTick);
  // The render holds the module alone, so the quiet measured here has to be in the music itself.
  double tail = RmsDb(mix, (stop - 16) * kTick, stop * kTick);
  // The last hit lands within a beat of the fade's start, and the four
  // seconds before the fade are a full section.
  double before = RmsDb(mix, (fade - 140) * kTick, fade * kTick);
  double hit = RmsDb(mix, fade * kTick, (fade + 17) * kTick);
  std::printf("music: 4 s windows (dB):%s\nmusic: loudness range %.1f dB, waits %.1f and %.1f dB, "
              "fade at tick %.0f: %.1f dB before, %.1f dB in its first beat, %.1f dB in the last 0.46 s\n",
              line.c_str(), range, wait_one, wait_two, fade, before, hit, tail);
  EXPECT_GE(range, 10.0) << "loudness range over 4 s windows";
  // Sorting a copy gives the median; with an even count this is the upper of the two middle
  // windows.
  std::vector<double> sorted = windows;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_GE(loudest - sorted[sorted.size() / 2], 2.0) << "climax over the median 4 s window, dB";
  EXPECT_LE(wait_one, loudest - 6) << "level over the wait after the first tunnel";
  EXPECT_LE(wait_two, loudest - 6) << "level over the wait after the mask";
  EXPECT_LE(tail, loudest - 20) << "level when the demo stops the music";
  EXPECT_GE(hit, before) << "level of the last hit as the closing picture fades";
  // That hit begins a section, within a beat (four rows) of the fade.
  Openmpt mpt(Data("tamrisko.s3m"));
  ASSERT_NE(mpt.mod, nullptr);
  double nearest = 1e9;
  for (int o = 0; o < openmpt_module_get_num_orders(mpt.mod); ++o) {
    double tick = openmpt_module_set_position_order_row(mpt.mod, o, 0) * 35;
    // Keeps the signed distance, negative when the section starts before the fade; the check takes
    // its size.
    if (std::fabs(tick - fade) < std::fabs(nearest)) nearest = tick - fade;
  }
  // A row lasts 0.12 s at speed 6 and tempo 125, which is 4.2 ticks, so the limit is 16.8 ticks.
  EXPECT_LE(std::fabs(nearest), 4 * 4.2) << "ticks from the fade's start to the nearest section start";
}

TEST(ContentLooks, MusicMixAndSpectrum) {
  const double seconds = (StopTick() - kFadeTicks) * kTick;
  ASSERT_GT(seconds, 60);
  // Each part is rendered by itself over the same span, with the other instruments muted, so the
  // levels compare directly. The span ends where the fade begins.
  double bass = RmsDb(Render(seconds, {"Bass"}), 0, seconds);
  double lead = RmsDb(Render(seconds, {"Lead", "Lead2"}), 0, seconds);
  double pads = RmsDb(Render(seconds, {"Pad"}), 0, seconds);
  std::vector<float> hats = Render(seconds, {"ClosedHat", "OpenHat"});
  // Presence is taken from the full mix, while the check above 12 kHz looks at the hats alone.
  double presence = 100 * BandShare(Render(seconds), 2000, 5000);
  double hat_top = 100 * BandShare(hats, 12000, 22050);
  std::printf("music: RMS bass %.1f, pads %.1f, lead %.1f dB; 2-5 kHz %.1f %% of the energy; "
              "hats above 12 kHz %.2f %%\n",
              bass, pads, lead, presence, hat_top);
  EXPECT_GE(lead - bass, 1.5) << "dB by which the lead sits above the bass";
  EXPECT_LE(bass, -22.0) << "RMS of the bass";
  EXPECT_GE(presence, 3.0) << "share of the energy in 2-5 kHz";
  EXPECT_LE(presence, 5.0) << "share of the energy in 2-5 kHz";
  EXPECT_LE(hat_top, 2.0) << "share of the hats' energy above 12 kHz";
}
