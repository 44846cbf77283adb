// The outputs' files in-process: written beside their names and renamed
// when whole, links followed, no file of the user's touched; and the WAV
// stopped at the largest size its header can state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "demo_run.h"
#include "platform/virtual/output_file.h"
#include "platform/virtual/wav.h"
#include "support/script_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Until commit the final name keeps what it had; discard leaves it so and
// takes only the program's own file away; a link's file is replaced, the
// link kept; a file of the user's under the temporary name is left alone.
TEST(OutputFile, TheFinalNameChangesOnlyWhenTheFileIsWhole) {
  ScratchDir scratch("output-file");
  const fs::path old_file = scratch.path / "out.log", link = scratch.path / "link.log";
  std::ofstream(old_file) << "yesterday\n";
  std::ofstream(scratch.path / "out.log.part") << "the user's own\n";
  fs::create_symlink("out.log", link);

  OutputFile out;
  ASSERT_TRUE(out.open(old_file.string()));
  EXPECT_FALSE(out.streamed());
  std::fputs("today\n", out.stream());
  EXPECT_EQ(Names(scratch.path).size(), 4u) << "a temporary of its own beside the final name";
  out.discard();
  EXPECT_EQ(ReadFile(old_file), "yesterday\n");
  EXPECT_EQ(Names(scratch.path), (std::vector<std::string>{"link.log", "out.log", "out.log.part"}));

  ASSERT_TRUE(out.open(link.string()));
  std::fputs("today\n", out.stream());
  ASSERT_TRUE(out.close());
  EXPECT_EQ(ReadFile(old_file), "yesterday\n");
  ASSERT_TRUE(out.commit());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(old_file), "today\n");
  EXPECT_EQ(ReadFile(scratch.path / "out.log.part"), "the user's own\n");
  EXPECT_EQ(Names(scratch.path).size(), 3u);

  // A device is written straight, with nothing beside it.
  ASSERT_TRUE(out.open("/dev/null"));
  EXPECT_TRUE(out.streamed());
  EXPECT_TRUE(out.finish());
  // A directory cannot take the output's name.
  fs::create_directories(scratch.path / "dir");
  EXPECT_FALSE(out.open((scratch.path / "dir").string()));
  EXPECT_EQ(Names(scratch.path).size(), 4u);
}

// Past the largest size a header can state the WAV stops, its header still
// true, and says so; here with a small largest size, as a run of 6 h 45 min
// would reach the real one.
TEST(OutputFile, AWavStopsAtTheLargestSizeItsHeaderStates) {
  ScratchDir scratch("output-wav");
  const fs::path path = scratch.path / "music.wav";
  std::vector<int16_t> block(630 * 2);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i);
  WavWriter wav;
  ASSERT_TRUE(wav.open(path.string(), 4000));
  wav.write(block.data(), 630);
  EXPECT_FALSE(wav.full());
  wav.write(block.data(), 630);
  EXPECT_TRUE(wav.full());
  wav.write(block.data(), 630);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(wav.close());
  const std::string got = ReadFile(path);
  ASSERT_EQ(got.size(), 44u + 4000);
  EXPECT_EQ(Le32(got, 40), 4000u);
  EXPECT_EQ(Le32(got, 4), 4000u + 36);
  // The samples are the first 1000 frames, in order: the second block cut.
  EXPECT_EQ(got.substr(44 + 630 * 4, 4), got.substr(44, 4));
}
