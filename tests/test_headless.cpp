// The headless run's own economies, each shown to change no output: the
// frame log's checksums, which answer from the last frame's bytes when they
// repeat, and the music mixed without interpolation when no one listens.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/virtual/checksum.h"
#include "s3m_fixture.h"
#include "sound/sound.h"
#include "support/in_scratch_dir.h"
#include "support/kit_slices.h"

namespace fs = std::filesystem;

namespace {

uint32_t ZlibCrc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

// A frame that repeats gives its CRC again; a frame that differs in any one
// byte, first or last, or comes back to an earlier picture, gives the CRC of
// what it holds now, never the remembered one.
TEST(FrameChecksum, FollowsEveryChangeOfTheBytes) {
  std::vector<uint8_t> video(64000), dac(768), text(kTextCells);
  for (size_t i = 0; i < video.size(); ++i) video[i] = uint8_t(i * 7 + (i >> 8));
  for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t(i % 64);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(' ' + i % 90);
  struct Step {
    const char* what;
    std::vector<uint8_t>* bytes;
    size_t at;  // the byte changed before the sum; SIZE_MAX for none
  };
  const std::vector<Step> steps = {
      {"first video", &video, SIZE_MAX}, {"video again", &video, SIZE_MAX},
      {"last byte", &video, 63999},      {"first byte", &video, 0},
      {"first dac", &dac, SIZE_MAX},     {"last dac entry", &dac, 767},
      {"dac again", &dac, SIZE_MAX},     {"first text", &text, SIZE_MAX},
      {"last cell", &text, kTextCells - 1}};
  for (const Step& step : steps) {
    if (step.at != SIZE_MAX) (*step.bytes)[step.at] ^= 0x21;
    uint32_t sum = step.bytes == &video ? VideoChecksum(video.data())
                   : step.bytes == &dac ? DacChecksum(dac.data())
                                        : TextChecksum(text.data());
    EXPECT_EQ(sum, ZlibCrc(*step.bytes)) << step.what;
  }
  // Back to the picture summed first: the first byte and the last restored.
  video[0] ^= 0x21;
  video[63999] ^= 0x21;
  EXPECT_EQ(VideoChecksum(video.data()), ZlibCrc(video));
  EXPECT_EQ(Crc32(video.data(), 5), uint32_t(crc32(0, video.data(), 5)));
}

// ---- The music when no one listens ------------------------------------------------------

// The sound kit under a host that hands the test its renderer: each slice
// is rendered here, 630 frames, and heard at once, as the virtual clock does.
struct Timeline {
  std::vector<PlayerInfo> steps;  // Order, Pattern and Row after each slice
  uint32_t sound = 0;            // CRC-32 of every sample rendered
  std::vector<uint32_t> slice_sound;  // CRC-32 of each slice
};

// Slices [unheard_from, unheard_to) are rendered with no one listening (the
// whole run, or a jump's stretch of it), the rest heard.
Timeline PlayUnder(const char* module_name, int slices, int unheard_from, int unheard_to) {
  test_host::KitSlices kit(module_name, unheard_from <= 0 && unheard_to > 0);
  Timeline timeline;
  timeline.steps.reserve(size_t(slices));
  std::vector<int16_t> slice;
  for (int i = 0; i < slices; ++i) {
    AudioNoOneListens(i >= unheard_from && i < unheard_to);
    if (!kit.Render(slice)) break;
    timeline.steps.push_back(MusicGetInfo());
    const auto* bytes = reinterpret_cast<const Bytef*>(slice.data());
    timeline.sound = uint32_t(crc32(timeline.sound, bytes, uInt(slice.size() * 2)));
    timeline.slice_sound.push_back(uint32_t(crc32(0, bytes, uInt(slice.size() * 2))));
  }
  return timeline;
}

// Mixed without interpolation, the music is another sound (so the cheap mix
// is really taken) with the same order, pattern and row after every slice:
// over the demo's whole module as long as a run plays it, and over thirty
// minutes of a module that never comes back to its start (rows 0..31 played
// once, then 32..63 for ever).
TEST(UnheardMusic, KeepsEveryStepOfTheTimeline) {
  ScratchDir scratch("unheard");
  fs::copy_file(fs::path(DEMO_DATA_DIR) / "tamrisko.s3m", scratch.path / "demo.s3m");
  const std::vector<uint8_t> endless = TinyS3m(1, 32);
  std::ofstream(scratch.path / "endless.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(endless.data()), std::streamsize(endless.size()));
  const fs::path old = fs::current_path();
  fs::current_path(scratch.path);
  struct Case {
    const char* module;
    int slices;
  } cases[] = {{"demo.s3m", 5274}, {"endless.s3m", 30 * 60 * 70}};
  for (const Case& c : cases) {
    const Timeline heard = PlayUnder(c.module, c.slices, 0, 0);
    const Timeline unheard = PlayUnder(c.module, c.slices, 0, c.slices);
    ASSERT_EQ(heard.steps.size(), size_t(c.slices)) << c.module;
    ASSERT_EQ(unheard.steps.size(), size_t(c.slices)) << c.module;
    EXPECT_NE(heard.sound, unheard.sound) << c.module << ": the same mix both ways";
    int differing = 0;
    for (int i = 0; i < c.slices && differing < 5; ++i) {
      const PlayerInfo &a = heard.steps[size_t(i)], &b = unheard.steps[size_t(i)];
      if (a.Order == b.Order && a.Pattern == b.Pattern && a.Row == b.Row) continue;
      ++differing;
      ADD_FAILURE() << c.module << " slice " << i + 1 << ": heard " << a.Order << "/" << a.Pattern << "/"
                    << a.Row << ", unheard " << b.Order << "/" << b.Pattern << "/" << b.Row;
    }
  }
  fs::current_path(old);
}

// A jump mixes cheaply from the start to its landing, or from a moment of
// play to its landing; then someone listens again. The rows are those of the
// music heard throughout, and from the tick after the listener is back
// every slice is the same sound (the player takes a new interpolation up at
// its next tick: 882 frames at this module's tempo, so the two slices after
// the stretch may still be the cheap mix), so a landing plays what a run
// without the jump plays there.
TEST(UnheardMusic, AJumpsStretchChangesNothingHeardAfterIt) {
  ScratchDir scratch("unheard-stretch");
  fs::copy_file(fs::path(DEMO_DATA_DIR) / "tamrisko.s3m", scratch.path / "demo.s3m");
  const fs::path old = fs::current_path();
  fs::current_path(scratch.path);
  constexpr int kSlices = 2100;
  const Timeline heard = PlayUnder("demo.s3m", kSlices, 0, 0);
  struct Stretch {
    int from, to;
  } stretches[] = {{0, 1500}, {700, 1400}};
  for (const Stretch& s : stretches) {
    const Timeline jumped = PlayUnder("demo.s3m", kSlices, s.from, s.to);
    ASSERT_EQ(jumped.steps.size(), size_t(kSlices));
    int cheap = 0, wrong = 0;
    for (int i = 0; i < kSlices; ++i) {
      const PlayerInfo &a = heard.steps[size_t(i)], &b = jumped.steps[size_t(i)];
      const bool same_sound = heard.slice_sound[size_t(i)] == jumped.slice_sound[size_t(i)];
      if (i >= s.from && i < s.to) cheap += same_sound ? 0 : 1;
      if ((a.Order != b.Order || a.Pattern != b.Pattern || a.Row != b.Row ||
           (!same_sound && (i < s.from || i >= s.to + 2))) &&
          ++wrong <= 5)
        ADD_FAILURE() << "stretch " << s.from << ".." << s.to << ", slice " << i << ": row " << a.Row << "/"
                      << b.Row << (same_sound ? "" : ", another sound");
    }
    EXPECT_GT(cheap, (s.to - s.from) / 2) << "the stretch was not mixed cheaply";
    EXPECT_EQ(wrong, 0);
  }
  fs::current_path(old);
}

// The row heard is looked up in the slices mixed so far, however far the
// mixing has gone ahead: every heard frame in a slice, its first and last
// included, gives that slice's row; past the newest, the newest's; before
// the oldest kept (4,096 slices), the oldest's. At speed 1 and tempo 255 a
// row lasts 432 frames, so each slice ends on another row than the next.
TEST(UnheardMusic, TheHeardFrameFindsItsSlice) {
  ScratchDir scratch("heard-lookup");
  std::vector<uint8_t> module_bytes = TinyS3m(2);
  module_bytes[49] = 1;    // speed
  module_bytes[50] = 255;  // tempo
  std::ofstream(scratch.path / "m.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(module_bytes.data()), std::streamsize(module_bytes.size()));
  CurrentDir in_scratch(scratch.path);
  test_host::KitSlices kit("m.s3m", false);
  constexpr int kSlices = 4200;
  std::vector<uint16_t> rows;  // the row after each slice, heard as it was mixed
  std::vector<int16_t> slice;
  for (int i = 0; i < kSlices; ++i) {
    ASSERT_TRUE(kit.Render(slice));
    rows.push_back(MusicGetInfo().Row);
  }
  const int oldest = kSlices - 4096;
  struct Case {
    int64_t heard;
    int slice;
  };
  std::vector<Case> cases = {{0, oldest}, {630 * int64_t(kSlices) + 5000, kSlices - 1}};
  for (int j = oldest; j < kSlices; ++j) {
    cases.push_back({630 * int64_t(j) + 1, j});
    cases.push_back({630 * int64_t(j) + 300, j});
    cases.push_back({630 * int64_t(j + 1), j});
  }
  for (int j = oldest; j + 1 < kSlices; ++j) ASSERT_NE(rows[size_t(j)], rows[size_t(j + 1)]) << j;
  int wrong = 0;
  for (const Case& c : cases) {
    kit.Hear(c.heard);
    const uint16_t row = MusicGetInfo().Row;
    if (row != rows[size_t(c.slice)] && ++wrong <= 5)
      ADD_FAILURE() << "heard frame " << c.heard << ": row " << row << ", slice " << c.slice << "'s is "
                    << rows[size_t(c.slice)];
  }
  EXPECT_EQ(wrong, 0);
}

// The floor the benchmarks time the program against mixes what the program
// mixes: as many slices as the committed run's WAV holds give that WAV.
TEST(MixFloor, WritesTheProgramsSound) {
  if (std::string(DEMO_MIX_FLOOR).empty()) GTEST_SKIP() << "the benchmarks are not built";
  ScratchDir scratch("floor");
  std::ifstream golden(fs::path(DEMO_SOURCE_DIR) / "tests" / "golden" / "seed1-pace-period.wav.crc");
  std::string crc;
  uint64_t size = 0;
  golden >> crc >> size;
  const uint64_t slices = (size - 44) / 2520;
  const fs::path wav = scratch.path / "floor.wav";
  const std::string command = std::string("'") + DEMO_MIX_FLOOR + "' '" + DEMO_DATA_DIR + "/tamrisko.s3m' " +
                              std::to_string(slices) + " '" + wav.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string bytes = ReadFile(wav);
  char got[16];
  std::snprintf(got, sizeof got, "%08lx",
                crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
  EXPECT_EQ(bytes.size(), size);
  EXPECT_EQ(got, crc);
}

// The program itself, with the frame log alone (no WAV, no video: no one
// listens), logs the committed runs line for line.
TEST(UnheardMusic, TheFrameLogAloneMatchesTheCommittedRuns) {
  ScratchDir scratch("unheard-run");
  for (const char* pace : {"period", "none"}) {
    const fs::path log = scratch.path / "run.log";
    DemoRun run = RunDemo({"--seed", "1", "--data", DEMO_DATA_DIR, "--pace", pace, "--frame-log", log.string()},
                          scratch.path);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const fs::path golden =
        fs::path(DEMO_SOURCE_DIR) / "tests" / "golden" / ("seed1-pace-" + std::string(pace) + ".log");
    EXPECT_TRUE(ReadFile(log) == ReadFile(golden)) << "--pace " << pace << ": the log differs from " << golden;
  }
}

}  // namespace
