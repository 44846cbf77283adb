// The torus scene in the whole program and against the music: the wait for
// a pattern start, broken object files as a user meets them, and Esc.
#include <gtest/gtest.h>

#include <fstream>

#include "demo_run.h"
#include "platform/machine.h"
#include "s3m_fixture.h"
#include "sound/sound.h"
#include "support/scene_frames.h"
#include "test_torus_fixtures.h"
#include "torus/torus_scene.h"

using namespace torus_test;

namespace {

using PatternWait = InScratchDir;

int Steps = 0;
void CountStep() { ++Steps; }

// Rows last 5292 sample frames, 8.4 retrace steps: from row 10 the scene
// waits out the rest of the pattern; on rows 0..3 it does not wait.
TEST_F(PatternWait, FollowsTheMusicRow) {
  Write("m.s3m", TinyS3m());
  MusicSetDefaults();
  MusicModule* module = MusicLoad("m.s3m");
  ASSERT_NE(module, nullptr);
  MusicPlay(module, 0);
  StartTimer(CountStep);
  while (MusicGetInfo().Row != 2) WaitRetrace();
  Steps = 0;
  torus::WaitForPatternStart();
  EXPECT_EQ(Steps, 0);
  while (MusicGetInfo().Row != 10) WaitRetrace();
  Steps = 0;
  torus::WaitForPatternStart();
  EXPECT_EQ(MusicGetInfo().Row, 0);
  EXPECT_NEAR(Steps, 54 * 5292 / 630, 9);
  StopTimer();
  MusicStop(module);
  MusicFree(module);
}

struct TorusRun : ::testing::Test {
  std::unique_ptr<ScratchDir> scratch;
  fs::path data;
  void SetUp() override {
    if (!fs::exists(fs::path(DEMO_DATA_DIR) / "tamrisko.s3m")) {
      GTEST_SKIP() << "the generated music is not built";
    }
    scratch = std::make_unique<ScratchDir>("torus-run");
    data = scratch->CopyData();
    std::vector<uint8_t> picture(64000);
    for (int i = 0; i < 64000; ++i) picture[size_t(i)] = uint8_t(i % 320 + i / 320);
    WriteData("donutenv.pcx", Pcx(picture));
    WriteData("donutpoh.pcx", Pcx(std::vector<uint8_t>(64000, 3)));
    WriteData("toruss.psv", ObjectFile(Torus(16, 8, 90, 35)));
  }
  void WriteData(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream(data / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  DemoRun Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--scenes", "torus", "--frame-log",
                                     (scratch->path / "run.log").string(), "--seed", "1",
                                     "--no-setup", "--data", data.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunDemo(args, scratch->path);
  }
  std::vector<std::string> Log() { return ReadLines(scratch->path / "run.log"); }
};

TEST_F(TorusRun, BrokenObjectFilesStopTheProgram) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: removed
    int code;
    std::string message;
  };
  std::vector<uint8_t> cut = ObjectFile(Torus(16, 8, 90, 35));
  cut.resize(cut.size() - 5);
  const Case cases[] = {
      {"missing", {}, 2, "toruss.psv: file not found"},
      {"short", cut, 100, "toruss.psv: the file ends in face 256"},
      {"too many vertices", ObjectFile(3000, 0, {}, {}), 100,
       "toruss.psv: the vertex count 3000 is above 2500"},
      {"bad corner", ObjectFile(3, 1, {{0, 0, 0}, {9, 0, 0}, {0, 9, 0}}, {{1, 2, 9}}), 100,
       "toruss.psv: face 1 names vertex 9, outside 1..3"},
  };
  for (const Case& c : cases) {
    fs::remove(data / "toruss.psv");
    if (!c.file.empty()) WriteData("toruss.psv", c.file);
    DemoRun run = Run();
    EXPECT_EQ(run.exit_code, c.code) << c.what;
    EXPECT_NE(run.out.find("Runtime error " + std::to_string(c.code) + "\n"), std::string::npos)
        << c.what << ": " << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(" T "), std::string::npos) << c.what;
  }
}

// A wrong marker is not an error: the torus has no faces and the scene
// shows the backdrop for its 181 frames.
TEST_F(TorusRun, WrongMarkerShowsTheBackdrop) {
  Mesh mesh = Torus(16, 8, 90, 35);
  WriteData("toruss.psv", ObjectFile(int32_t(mesh.vertices.size()), int32_t(mesh.faces.size()),
                                     mesh.vertices, mesh.faces, 0xDCBA));
  DemoRun run = Run();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::vector<uint8_t> backdrop(64000, 3);
  const std::string crc = " " + scene_frames::LogCrc(backdrop) + " ";
  int shown = 0;
  for (const std::string& line : Log()) shown += line.find(crc) != std::string::npos;
  EXPECT_GE(shown, 2 * 181);
}

// Esc held from the scene's start: one frame, then the program goes on.
TEST_F(TorusRun, EscEndsTheSceneEarly) {
  DemoRun full = Run();
  ASSERT_EQ(full.exit_code, 0) << full.err;
  std::vector<std::string> full_log = Log();
  DemoRun again = Run();
  ASSERT_EQ(again.exit_code, 0);
  EXPECT_EQ(Log(), full_log);
  DemoRun held = Run({"--hold-esc", "1-100000"});
  ASSERT_EQ(held.exit_code, 0) << held.err;
  // 180 frames fewer, each at least one retrace step.
  EXPECT_LE(Log().size() + 180, full_log.size());
}

}  // namespace
