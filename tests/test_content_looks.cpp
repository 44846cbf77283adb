// How the generated pictures look once the scenes use them: the light
// scene's surface, the mask's glowing letters, the tunnels' sharp centre,
// and the warp's visible ripple and clear title. Each check prints its
// figure and names it when it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "gfx/sprite.h"
#include "scenes/light.h"
#include "scenes/mask.h"
#include "scenes/wobble.h"
#include "support/content_data.h"

using namespace content_data;

namespace {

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
