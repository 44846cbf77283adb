// The sound kit over the player library: loading, the heard row under the
// virtual clock, and the failure line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "s3m_fixture.h"
#include "sound/sound.h"
#include "support/in_scratch_dir.h"

namespace fs = std::filesystem;

namespace {
struct ModuleDir : InScratchDir {
  void SetUp() override {
    InScratchDir::SetUp();
    Write("m.s3m", TinyS3m());
    std::ofstream("junk.s3m", std::ios::binary) << "this is not a module";
  }
};
}  // namespace

TEST_F(ModuleDir, RowFollowsTheRenderedSamplesAndLoops) {
  MusicSetDefaults();
  MusicModule* m = MusicLoad("m.s3m");
  ASSERT_NE(m, nullptr);
  MusicPlay(m, 0);
  // One retrace step renders 630 frames; a row lasts 5292 (speed 6, tempo 125).
  int rows_seen[64] = {};
  int last = -1, changes = 0;
  for (int step = 0; step < 70 * 8; ++step) {
    WaitRetrace();
    int row = MusicGetInfo().Row;
    ASSERT_LT(row, 64);
    if (row != last) ++changes;
    last = row;
    rows_seen[row]++;
  }
  // 8 s = 352800 frames = 66.7 rows: two patterns played through and looped.
  EXPECT_GE(changes, 66);
  EXPECT_LE(changes, 68);
  EXPECT_EQ(AudioHeardRow(), last);
  MusicStop(m);
  EXPECT_EQ(AudioHeardRow(), -1);
  MusicFree(m);
}

TEST_F(ModuleDir, AMissingOrBrokenModuleIsASoundError) {
  for (const char* name : {"absent.s3m", "junk.s3m"}) {
    EXPECT_EXIT(
        {
          std::atexit([] { std::fprintf(stderr, "[%.12s]", reinterpret_cast<const char*>(Pc.text_char)); });
          MusicLoad(name);
        },
        ::testing::ExitedWithCode(1), std::string("morvademo: ") + name + ".*\\[Sound Error:");
  }
}

// A module whose samples or patterns lie past its end would play silence
// where they are missing: a sound kit stop that says what is missing.
TEST_F(ModuleDir, AModuleCutShortIsASoundError) {
  const std::vector<uint8_t> whole = TinyS3m();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* said;
  } cases[] = {
      {"cut after its block pointers", {whole.begin(), whole.begin() + 112}, "header of sample 1"},
      {"its sample's last bytes missing", {whole.begin(), whole.end() - 1}, "sample 1 lies"},
      {"cut after its first pattern's length", {whole.begin(), whole.begin() + 194}, "pattern 0"},
      {"its order list cut", {whole.begin(), whole.begin() + 98}, "order list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("cut.s3m", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    EXPECT_EXIT(MusicLoad("cut.s3m"), ::testing::ExitedWithCode(1),
                std::string("morvademo: cut.s3m: the module is cut short: .*") + c.said);
  }
}
