// The music's rows worked out away from the run (the page's mixer worker):
// the kit's entry for it gives the rows the kit's own render gives, and a
// run that takes them for a stretch (a worker that starts late, stops, or
// fails) keeps the timeline it has when it mixes every slice itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/audio.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "s3m_fixture.h"
#include "sound/rows_elsewhere.h"
#include "sound/sound.h"
#include "support/kit_slices.h"

namespace fs = std::filesystem;

namespace {

struct Rows {
  uint16_t order, pattern, row;
  bool operator==(const Rows&) const = default;
};

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows the worker would send: the kit's entry, in batches of 256.
std::vector<Rows> WorkerRows(const std::vector<uint8_t>& module, int slices) {
  MusicModule* player = MusicRowsOpen(module.data(), module.size(), 44100);
  EXPECT_NE(player, nullptr);
  std::vector<Rows> rows(static_cast<size_t>(slices));
  if (!player) return rows;
  for (int at = 0; at < slices; at += 256) {
    const int batch = std::min(256, slices - at);
    std::vector<uint16_t> got(size_t(batch) * 3);
    EXPECT_EQ(MusicRowsMix(player, batch, got.data()), batch);
    for (int i = 0; i < batch; ++i) rows[size_t(at + i)] = {got[3 * i], got[3 * i + 1], got[3 * i + 2]};
  }
  MusicFree(player);
  return rows;
}

// A host's rows from elsewhere: those of `given` for slices [from, to)
// (none before: not there yet; none after: failed), counting what is asked.
const std::vector<Rows>* Given = nullptr;
int64_t GivenFrom = 0, GivenTo = 0;
int Starts = 0;
int64_t Asked = 0;

bool SourceStart(const uint8_t*, size_t, int) {
  ++Starts;
  return true;
}
bool SourceRows(int64_t slice, uint16_t rows[3]) {
  ++Asked;
  if (slice < GivenFrom || slice >= GivenTo) return false;
  const Rows& r = (*Given)[size_t(slice)];
  rows[0] = r.order;
  rows[1] = r.pattern;
  rows[2] = r.row;
  return true;
}
void SourceStop() {}
const RowsElsewhere kSource = {SourceStart, SourceRows, SourceStop};

struct Played {
  std::vector<Rows> rows;    // MusicGetInfo after each slice, heard at once
  std::vector<bool> silent;  // whether the slice's samples were all zero
};

// The kit as the virtual clock plays it, with no one listening unless `heard`.
Played PlayKit(const char* module_name, int slices, bool heard) {
  test_host::KitSlices kit(module_name, !heard);
  Played played;
  std::vector<int16_t> slice;
  for (int i = 0; i < slices && kit.Render(slice); ++i) {
    const PlayerInfo info = MusicGetInfo();
    played.rows.push_back({info.Order, info.Pattern, info.Row});
    bool zero = true;
    for (int16_t sample : slice) zero = zero && sample == 0;
    played.silent.push_back(zero);
  }
  return played;
}

class RowsElsewhereTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(scratch.path / "endless.s3m", std::ios::binary)
        .write(reinterpret_cast<const char*>(endless.data()), std::streamsize(endless.size()));
    fs::copy_file(fs::path(DEMO_DATA_DIR) / "tamrisko.s3m", scratch.path / "demo.s3m");
    old = fs::current_path();
    fs::current_path(scratch.path);
  }
  void TearDown() override {
    AudioRowsFrom(nullptr);
    fs::current_path(old);
  }
  ScratchDir scratch{"rows-elsewhere"};
  std::vector<uint8_t> endless = TinyS3m(1, 32);  // rows 0..31 once, then 32..63 for ever
  fs::path old;
};

// The worker's rows are the run's own: over the demo's module as long as a
// run plays it, and over thirty minutes of a module that never comes back
// to its start.
TEST_F(RowsElsewhereTest, TheWorkersRowsAreTheRunsOwn) {
  struct Case {
    const char* module;
    int slices;
  } cases[] = {{"demo.s3m", 5274}, {"endless.s3m", 30 * 60 * 70}};
  for (const Case& c : cases) {
    const std::vector<Rows> worker = WorkerRows(ReadBytes(c.module), c.slices);
    const Played run = PlayKit(c.module, c.slices, false);
    ASSERT_EQ(run.rows.size(), size_t(c.slices)) << c.module;
    int wrong = 0;
    for (int i = 0; i < c.slices; ++i)
      if (!(worker[size_t(i)] == run.rows[size_t(i)]) && ++wrong <= 5)
        ADD_FAILURE() << c.module << " slice " << i << ": the worker's row " << worker[size_t(i)].row
                      << ", the run's " << run.rows[size_t(i)].row;
    EXPECT_EQ(wrong, 0) << c.module;
  }
}

// A run takes the rows of the slices the host has for it and mixes none of
// them (their samples are silence); before them and after them it mixes,
// catching up on the slices it was spared. Whatever the stretch, the rows
// are those of a run that mixes every slice. Someone listening, the host is
// never asked.
TEST_F(RowsElsewhereTest, AStretchOfRowsFromElsewhereKeepsTheTimeline) {
  constexpr int kSlices = 5274;
  const std::vector<Rows> worker = WorkerRows(ReadBytes("demo.s3m"), kSlices);
  const Played mixed = PlayKit("demo.s3m", kSlices, false);
  Given = &worker;
  AudioRowsFrom(&kSource);
  struct Stretch {
    const char* what;
    int64_t from, to;
  } stretches[] = {{"the whole run", 0, kSlices},
                   {"a worker that starts late", 700, kSlices},
                   {"a worker that fails", 0, 2000},
                   {"late, then failing", 300, 2000}};
  for (const Stretch& s : stretches) {
    GivenFrom = s.from;
    GivenTo = s.to;
    const Played played = PlayKit("demo.s3m", kSlices, false);
    ASSERT_EQ(played.rows.size(), size_t(kSlices)) << s.what;
    int wrong = 0, sounding = 0;
    for (int i = 0; i < kSlices; ++i) {
      if (!(played.rows[size_t(i)] == mixed.rows[size_t(i)]) && ++wrong <= 5)
        ADD_FAILURE() << s.what << ", slice " << i << ": row " << played.rows[size_t(i)].row << " where "
                      << mixed.rows[size_t(i)].row;
      const bool taken = i >= s.from && i < s.to;
      if (taken && !played.silent[size_t(i)]) ++sounding;
    }
    EXPECT_EQ(wrong, 0) << s.what;
    EXPECT_EQ(sounding, 0) << s.what << ": slices with rows from elsewhere were mixed";
  }
  Starts = 0;
  Asked = 0;
  GivenFrom = 0;
  GivenTo = kSlices;
  const Played heard = PlayKit("demo.s3m", 50, true);
  EXPECT_EQ(Starts, 0);
  EXPECT_EQ(Asked, 0);
  EXPECT_FALSE(heard.silent[49]);
  Given = nullptr;
}

}  // namespace
