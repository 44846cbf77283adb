// How the generated content looks and sounds once the scenes and the player
// use it: the light scene's surface, the mask's glowing letters, the
// tunnels' sharp centre, the warp's visible ripple and clear title, and the
// music's expression, dynamics, mix, spectrum and ending. Each check prints
// its figure and names it when it fails.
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

#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "scenes/mask.h"
#include "scenes/wobble.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Data(const std::string& name) {
  std::ifstream in(fs::path(DEMO_DATA_DIR) / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string DataPath(const std::string& name) { return (fs::path(DEMO_DATA_DIR) / name).string(); }

// A picture's pixels as the scenes' loader lays them out, in a block of the
// given size.
Bytes Picture(const std::string& name, size_t block) {
  Bytes b(block + 1, 0);
  LoadPcx(DataPath(name).c_str(), b.data(), uint32_t(block));
  return b;
}

// A palette of 256 entries in display units (0..63): from a PCX's last 768
// bytes (8-bit components) or a raw light palette.
struct Palette {
  uint8_t rgb[768];
  double Luma(int i) const { return (0.30 * rgb[i * 3] + 0.59 * rgb[i * 3 + 1] + 0.11 * rgb[i * 3 + 2]) / 63.0; }
  // Hue in degrees and chroma 0..1 of entry i.
  void HueChroma(int i, double& hue, double& chroma) const {
    double r = rgb[i * 3] / 63.0, g = rgb[i * 3 + 1] / 63.0, b = rgb[i * 3 + 2] / 63.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    chroma = mx - mn;
    if (chroma < 1e-9) {
      hue = 0;
      return;
    }
    if (mx == r) {
      hue = 60 * std::fmod((g - b) / chroma + 6, 6.0);
    } else if (mx == g) {
      hue = 60 * ((b - r) / chroma + 2);
    } else {
      hue = 60 * ((r - g) / chroma + 4);
    }
  }
};

Palette PcxPalette(const std::string& name) {
  Bytes f = Data(name);
  Palette p{};
  for (int i = 0; i < 768; ++i) p.rgb[i] = f[f.size() - 768 + i] / 4;
  return p;
}

}  // namespace

// The light scene's frames as shown, the surface with the logo over it, over
// its whole run: no black fragments and no shards of changing hue between
// neighbours.
TEST(ContentLooks, LightSceneIsOneSmoothLitSurface) {
  using namespace light;
  Bytes a = Picture("tex2.pcx", 65535), b = Picture("tex1.pcx", 65535), colour = Picture("tex3.pcx", 65535);
  Bytes logo_picture = Picture("hsofk.pcx", 65535), logo_bank(kLogoWidth * kLogoHeight);
  Sprite logo;
  logo.Bank = logo_bank.data();
  GrabSprite(logo, 0, 0, 0, kLogoWidth, kLogoHeight, logo_picture.data());
  ClipWindow clip;
  SetClipWindow(clip, 0, 0, 319, 199);
  Bytes table = Data("light.out"), wave(256), frame(64000);
  Bytes pal_bytes = Data("light.pal");
  ASSERT_EQ(table.size(), 65535u);
  ASSERT_EQ(pal_bytes.size(), 768u);
  Palette pal{};
  std::copy(pal_bytes.begin(), pal_bytes.end(), pal.rgb);
  table.push_back(0);
  LightHeightA = a.data();
  LightHeightB = b.data();
  ColourTexture = colour.data();
  LightTable = table.data();
  LightWave = wave.data();
  LightFrame = frame.data();
  BuildLightWave();
  long black = 0, pixels = 0, pairs = 0, hue_changes = 0;
  for (int n = 1; n <= 241; n += 16) {
    WaveStep = uint8_t(n);
    DriftA = DriftB = uint8_t(2 * (n - 1));
    DriftC = uint8_t(1 - n);
    ComputeLightFrame();
    DrawSprite(logo, clip, 0, 0, 0, frame.data());
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        int v = frame[y * 320 + x];
        black += pal.Luma(v) < 0.06;
        ++pixels;
        if (x == 0) continue;
        double h0, c0, h1, c1;
        pal.HueChroma(frame[y * 320 + x - 1], h0, c0);
        pal.HueChroma(v, h1, c1);
        if (c0 < 0.08 || c1 < 0.08) continue;
        double d = std::fabs(h0 - h1);
        ++pairs;
        hue_changes += std::min(d, 360 - d) > 30;
      }
    }
  }
  double black_share = 100.0 * black / pixels, hue_share = 100.0 * hue_changes / std::max(1L, pairs);
  std::printf("light: near-black %.2f %%, neighbour hue changes %.2f %%\n", black_share, hue_share);
  EXPECT_LT(black_share, 1.0) << "near-black share of the light scene's frames, logo included";
  EXPECT_LT(hue_share, 1.0) << "share of neighbouring pixels whose hue differs by over 30 degrees";
}

// The mask's letters, dark in the fan of rays, against the bright bands
// around them (within the letters' bounding box).
TEST(ContentLooks, MaskLettersStandApartFromTheGlow) {
  using namespace mask;
  Bytes glow(kMaskBlockBytes + 1, 0), mask = Picture("maski.pcx", kMaskBlockBytes);
  Palette pal = PcxPalette("maski.pcx");
  GlowBuffer = glow.data();
  MaskPicture = mask.data();
  long letters = 0;
  int x0 = 320, x1 = 0, y0 = 200, y1 = 0;
  for (int i = 0; i < 64000; ++i) {
    if (!mask[i]) continue;
    ++letters;
    x0 = std::min(x0, i % 320), x1 = std::max(x1, i % 320), y0 = std::min(y0, i / 320), y1 = std::max(y1, i / 320);
  }
  ASSERT_GT(letters, 0);
  BuildRayTables();
  StartRays();
  double in_luma = 0, out_luma = 0, screen = 0;
  long in_n = 0, out_n = 0, screen_n = 0;
  for (int frame = 1; frame <= 161; ++frame) {
    MoveOrigin();
    CastRays();
    if (frame >= 20 && frame <= 140 && frame % 4 == 0) {
      for (int i = 0; i < 64000; ++i) {
        double l = pal.Luma(glow[i]);
        screen += l;
        ++screen_n;
        int x = i % 320, y = i / 320;
        if (x < x0 || x > x1 || y < y0 || y > y1) continue;
        (mask[i] ? in_luma : out_luma) += l;
        ++(mask[i] ? in_n : out_n);
      }
    }
    HalveGlow();
  }
  double ratio = (in_luma / in_n) / (out_luma / out_n), cover = 100.0 * letters / 64000;
  std::printf("mask: letters %.1f %% of the screen, luminance letters %.3f against bands %.3f (ratio %.2f), "
              "screen %.3f\n",
              cover, in_luma / in_n, out_luma / out_n, ratio, screen / screen_n);
  EXPECT_LT(ratio, 0.3) << "luminance of the letters over that of the glow around them";
  // Glow v shows in colour v: black below the faintest ray, white by 48.
  EXPECT_EQ(pal.Luma(1), 0.0) << "luminance of glow 1";
  EXPECT_GE(pal.Luma(48), 0.95) << "luminance of glow 48";
  EXPECT_GT(out_luma / out_n, 0.08) << "mean luminance of the glow around the letters";
  EXPECT_GE(cover, 22.0) << "share of the screen covered by the letters";
  EXPECT_LE(cover, 32.0) << "share of the screen covered by the letters";
}

// Where one screen pixel steps more than one texel of depth, the texture
// is undersampled and sparkles; that centre stays small.
TEST(ContentLooks, TunnelCentresStaySmall) {
  for (const char* name : {"tunnel01.raw", "tunnel02.raw"}) {
    Bytes m = Data(name);
    ASSERT_EQ(m.size(), 3u * 65535);
    const uint8_t* row = m.data() + 65535;
    long under = 0;
    for (int y = 1; y < 199; ++y) {
      for (int x = 1; x < 319; ++x) {
        int o = y * 320 + x;
        auto step = [&](int p) {
          int d = std::abs(int(row[o]) - int(row[p]));
          return std::min(d, 256 - d);
        };
        under += std::max(step(o - 1), step(o - 320)) > 1;
      }
    }
    double share = 100.0 * under / (318.0 * 198.0);
    std::printf("%s: undersampled centre %.1f %% of the screen\n", name, share);
    EXPECT_LT(share, 11.0) << name << ": share of the screen where depth steps over one texel a pixel";
  }
}

// The warp's ripple shows on the screen from tick to tick, as the scene
// composes it: the overlay pasted whole once, then every tick the warp and,
// on the ticks the lower lines are lit, their paste over it. The title keeps
// clear of the edges so its shadow is whole.
TEST(ContentLooks, WarpRippleShowsAndTheTitleHasAMargin) {
  using namespace wobble;
  Bytes source = Picture("dqmorva1.pcx", kWobbleBufferBytes), canvas(kWobbleBufferBytes, 0), previous;
  Bytes overlay = Picture("dqmorva2.pcx", kWobbleBufferBytes);
  Palette pal = PcxPalette("dqmorva1.pcx");
  WobbleSource = source.data();
  WobbleCanvas = canvas.data();
  WobbleOverlay = overlay.data();
  BuildWaveTables(64, 4);
  std::copy(source.begin(), source.begin() + kWobbleBufferBytes, canvas.begin());
  for (int y = 195; y < 200; ++y) std::fill_n(canvas.begin() + y * 320 + 154, 320 - 154, 0);
  WarpPhase = 1;
  PasteOverlay(0);
  // The scene's frames: ticks 741 to 1005, WarpPhase 2 on the first.
  double least = 100, most = 0, sum = 0;
  int pairs = 0, least_tick = 0;
  for (int tick = 741; tick <= 1005; ++tick) {
    ++WarpPhase;
    WarpFrame();
    if ((tick & 16) == 0) PasteOverlay(100);
    if (tick > 741) {
      long n = 0;
      // A change a watcher sees: a step in luminance of 1/16 or more.
      for (int i = 0; i < 64000; ++i) n += std::fabs(pal.Luma(canvas[i]) - pal.Luma(previous[i])) >= 1.0 / 16;
      double share = 100.0 * n / 64000;
      if (share < least) least_tick = tick;
      least = std::min(least, share);
      most = std::max(most, share);
      sum += share;
      ++pairs;
    }
    previous.assign(canvas.begin(), canvas.begin() + 64000);
  }
  int top = 200, right = 0, left = 320;
  for (int y = 0; y < 70; ++y) {
    for (int x = 120; x < 320; ++x) {
      if (!overlay[y * 320 + x]) continue;
      top = std::min(top, y);
      right = std::max(right, x);
      left = std::min(left, x);
    }
  }
  std::printf("warp: %.1f %% (least, tick %d), %.1f %% (mean), %.1f %% (most) of the screen changes per tick; title "
              "margin top %d, left %d, right %d\n",
              least, least_tick, sum / pairs, most, top, left - 120, 319 - right);
  EXPECT_GE(least, 10.0) << "share of the screen the ripple changes from a tick to the next, at tick " << least_tick;
  EXPECT_GE(top, 6) << "title margin at the top";
  EXPECT_GE(319 - right, 6) << "title margin at the right";
  EXPECT_GE(left - 120, 6) << "title margin at the left of the overlay";
}

namespace {

// ---------------------------------------------------------------- music

constexpr int kRate = 44100;
constexpr double kTick = 1.0 / 35;  // seconds of one tick of FrameCount

// The module rendered from its start as mono samples, with only the given
// instruments heard (empty: all of them).
std::vector<float> Render(double seconds, const std::vector<std::string>& only = {}) {
  Bytes file = Data("tamrisko.s3m");
  openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(file.data(), file.size(), nullptr, nullptr,
                                                                  nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!ext) return {};
  openmpt_module* mod = openmpt_module_ext_get_module(ext);
  openmpt_module_set_repeat_count(mod, -1);
  if (!only.empty()) {
    openmpt_module_ext_interface_interactive ia{};
    openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &ia, sizeof ia);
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
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) mono.push_back(0.5f * (stereo[2 * i] + stereo[2 * i + 1]));
  }
  openmpt_module_ext_destroy(ext);
  return mono;
}

double RmsDb(const std::vector<float>& s, double from_s, double to_s) {
  size_t a = size_t(from_s * kRate), b = std::min(s.size(), size_t(to_s * kRate));
  double sum = 0;
  for (size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return 10 * std::log10(sum / std::max<size_t>(1, b - a) + 1e-12);
}

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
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
  for (size_t at = 0; at + n <= s.size(); at += n) {
    for (size_t i = 0; i < n; ++i) a[i] = s[at + i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / n));
    Fft(a);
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

Cells CountPlayedCells() {
  Bytes file = Data("tamrisko.s3m");
  openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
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
        if (text && (text[0] == 'C' || text[0] == 'B')) broke = true;
        openmpt_free_string(text);
      }
    }
  }
  openmpt_module_destroy(mod);
  return c;
}

// When the demo stops the music: the FrameCount of the frame log's last
// line, after the closing picture's fade of 64 ticks.
double StopTick() {
  static double stop = [] {
    fs::path dir = fs::temp_directory_path() / ("content-looks-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string cmd = std::string("'") + DEMO_BINARY + "' --seed 1 --data '" + DEMO_DATA_DIR + "' --frame-log '" +
                      (dir / "run.log").string() + "' >/dev/null 2>&1";
    double tick = 0;
    if (std::system(cmd.c_str()) == 0) {
      std::ifstream in(dir / "run.log");
      for (std::string line; std::getline(in, line);) {
        long r = 0, frame_count = 0;
        char mode = 0;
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
  double per_row = double(c.commands) / c.rows;
  std::printf("music: %.2f effect commands per row (%ld over %ld rows)\n", per_row, c.commands, c.rows);
  EXPECT_GE(per_row, 0.3) << "effect commands per played row";
}

TEST(ContentLooks, MusicHasADynamicArcAndAnEnding) {
  const double stop = StopTick(), fade = stop - kFadeTicks;
  ASSERT_GT(stop, 2000) << "the demo's run";
  std::vector<float> mix = Render(stop * kTick);
  ASSERT_GT(mix.size(), size_t(70 * kRate));
  std::vector<double> windows;
  std::string line;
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
  double tail = RmsDb(mix, (stop - 16) * kTick, stop * kTick);
  // The last hit lands within a beat of the fade's start, and the four
  // seconds before the fade are a full section.
  double before = RmsDb(mix, (fade - 140) * kTick, fade * kTick);
  double hit = RmsDb(mix, fade * kTick, (fade + 17) * kTick);
  std::printf("music: 4 s windows (dB):%s\nmusic: loudness range %.1f dB, waits %.1f and %.1f dB, "
              "fade at tick %.0f: %.1f dB before, %.1f dB in its first beat, %.1f dB in the last 0.46 s\n",
              line.c_str(), range, wait_one, wait_two, fade, before, hit, tail);
  EXPECT_GE(range, 10.0) << "loudness range over 4 s windows";
  std::vector<double> sorted = windows;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_GE(loudest - sorted[sorted.size() / 2], 2.0) << "climax over the median 4 s window, dB";
  EXPECT_LE(wait_one, loudest - 6) << "level over the wait after the first tunnel";
  EXPECT_LE(wait_two, loudest - 6) << "level over the wait after the mask";
  EXPECT_LE(tail, loudest - 20) << "level when the demo stops the music";
  EXPECT_GE(hit, before) << "level of the last hit as the closing picture fades";
  // That hit begins a section, within a beat (four rows) of the fade.
  Bytes file = Data("tamrisko.s3m");
  openmpt_module* mod = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(mod, nullptr);
  double nearest = 1e9;
  for (int o = 0; o < openmpt_module_get_num_orders(mod); ++o) {
    double tick = openmpt_module_set_position_order_row(mod, o, 0) * 35;
    if (std::fabs(tick - fade) < std::fabs(nearest)) nearest = tick - fade;
  }
  openmpt_module_destroy(mod);
  EXPECT_LE(std::fabs(nearest), 4 * 4.2) << "ticks from the fade's start to the nearest section start";
}

TEST(ContentLooks, MusicMixAndSpectrum) {
  const double seconds = (StopTick() - kFadeTicks) * kTick;
  ASSERT_GT(seconds, 60);
  double bass = RmsDb(Render(seconds, {"Bass"}), 0, seconds);
  double lead = RmsDb(Render(seconds, {"Lead", "Lead2"}), 0, seconds);
  double pads = RmsDb(Render(seconds, {"Pad"}), 0, seconds);
  std::vector<float> hats = Render(seconds, {"ClosedHat", "OpenHat"});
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
