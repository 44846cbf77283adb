// The generated music in two players (libopenmpt and libxmp): its form,
// its timing against the scenes' ticks, and its level.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/content_data.h"

using namespace content_data;

namespace {

// Demo ticks (35 a second from the start of the music) at which each order
// starts.
std::vector<double> OrderStartTicks(openmpt_module* mod) {
  std::vector<double> ticks;
  int orders = openmpt_module_get_num_orders(mod);
  for (int o = 0; o < orders; ++o) ticks.push_back(openmpt_module_set_position_order_row(mod, o, 0) * 35.0);
  openmpt_module_set_position_seconds(mod, 0);
  return ticks;
}
}  // namespace

TEST(ContentMusic, BothPlayersLoadTheModuleAndAgreeOnItsTiming) {
  Bytes file = Data("tamrisko.s3m");
  ASSERT_GE(file.size(), 96u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[44]), 4), "SCRM");
  EXPECT_EQ(file[49], 6);    // speed
  EXPECT_EQ(file[50], 125);  // tempo
  EXPECT_LT(file.size(), 1u << 20);
  Openmpt mpt(file);
  ASSERT_NE(mpt.mod, nullptr);
  EXPECT_GE(openmpt_module_get_num_channels(mpt.mod), 6);
  double mpt_seconds = openmpt_module_get_duration_seconds(mpt.mod);
  EXPECT_GE(mpt_seconds, 90.0);
  std::vector<double> order_ticks = OrderStartTicks(mpt.mod);

  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, file.data(), long(file.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  double xmp_seconds = info.seq_data[0].duration / 1000.0;
  EXPECT_NEAR(xmp_seconds, mpt_seconds, mpt_seconds * 0.01);
  // Play it through libxmp and note the sample frame at which each order
  // begins: the same rows at the same moments.
  ASSERT_EQ(xmp_start_player(ctx, 44100, 0), 0);
  std::vector<double> xmp_ticks;
  long frames = 0;
  int last = -1;
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    if (fi.pos != last) {
      xmp_ticks.push_back(frames / 44100.0 * 35.0);
      last = fi.pos;
    }
    frames += fi.buffer_size / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  ASSERT_EQ(xmp_ticks.size(), order_ticks.size());
  for (size_t i = 0; i < order_ticks.size(); ++i) EXPECT_NEAR(xmp_ticks[i], order_ticks[i], 0.5) << "order " << i;
}

TEST(ContentMusic, SectionsLandOnTheScenesTicks) {
  Openmpt mpt(Data("tamrisko.s3m"));
  ASSERT_NE(mpt.mod, nullptr);
  std::vector<double> starts = OrderStartTicks(mpt.mod);
  const double beat = 35.0 * 0.48;  // four rows
  auto near = [&](double tick) {
    for (double s : starts)
      if (std::abs(s - tick) <= beat) return true;
    return false;
  };
  // The starts of the warp, tunnel one, the mask, tunnel two and the light
  // scene (its first frame).
  for (double tick : {740.0, 1075.0, 1325.0, 1635.0, 2148.0}) EXPECT_TRUE(near(tick)) << tick;
  // The torus waits for a row below 4: a pattern starts within a second
  // after the driver gets there.
  bool torus = false;
  for (double s : starts) torus |= s >= 1887 && s <= 1887 + 35;
  EXPECT_TRUE(torus);
  // Rows 0, 16, 32 and 48 of every pattern carry a kick (the second
  // tunnel flashes on them), as far as the pattern plays.
  int samples = openmpt_module_get_num_samples(mpt.mod);
  std::vector<bool> is_kick(samples + 1, false);
  for (int i = 0; i < samples; ++i) {
    const char* n = openmpt_module_get_sample_name(mpt.mod, i);
    std::string name = n ? n : "";
    is_kick[i + 1] = name == "Kick" || name == "Boom";
    openmpt_free_string(n);
  }
  int channels = openmpt_module_get_num_channels(mpt.mod);
  for (int p = 0; p < openmpt_module_get_num_patterns(mpt.mod); ++p) {
    int length = 64;
    for (int r = 0; r < 64 && length == 64; ++r) {
      for (int c = 0; c < channels; ++c) {
        // A pattern break (C) ends the pattern after its row.
        const char* cell = openmpt_module_format_pattern_row_channel_command(mpt.mod, p, r, c, OPENMPT_MODULE_COMMAND_EFFECT);
        if (cell && cell[0] == 'C') length = r + 1;
        openmpt_free_string(cell);
      }
    }
    for (int r = 0; r < length; r += 16) {
      bool kick = false;
      for (int c = 0; c < channels; ++c) {
        int ins = openmpt_module_get_pattern_row_channel_command(mpt.mod, p, r, c, OPENMPT_MODULE_COMMAND_INSTRUMENT);
        if (ins > 0 && ins <= samples && is_kick[ins]) kick = true;
      }
      EXPECT_TRUE(kick) << "pattern " << p << " row " << r;
    }
  }
}

TEST(ContentMusic, RenderedSoundIsFullButNeverClips) {
  Openmpt mpt(Data("tamrisko.s3m"));
  ASSERT_NE(mpt.mod, nullptr);
  std::vector<float> buf(2 * 4096);
  double peak = 0, sum = 0;
  size_t n = 0;
  size_t got;
  while ((got = openmpt_module_read_interleaved_float_stereo(mpt.mod, 44100, 4096, buf.data())) > 0) {
    for (size_t i = 0; i < 2 * got; ++i) {
      peak = std::max(peak, double(std::fabs(buf[i])));
      sum += double(buf[i]) * buf[i];
    }
    n += 2 * got;
  }
  double peak_db = 20 * std::log10(peak), rms_db = 10 * std::log10(sum / double(n));
  std::printf("music: %.1f s, peak %.2f dBFS, RMS %.2f dBFS\n", n / 2 / 44100.0, peak_db, rms_db);
  EXPECT_LE(peak_db, -1.0);
  EXPECT_GE(peak_db, -8.0);
  EXPECT_GE(rms_db, -24.0);
}
