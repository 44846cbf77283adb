// The tunnel scenes as a user runs them, on a data directory of fixtures:
// a missing or short map, and scene one's frames in the frame log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "demo_run.h"
#include "scenes/tunnel.h"
#include "support/in_scratch_dir.h"
#include "support/scene_frames.h"
#include "support/tunnel_fixture.h"

namespace fs = std::filesystem;

using namespace tunnel;
using namespace tunnel_fixture;

namespace {

// ---- The program as a user runs it --------------------------------------------------

// A data directory of fixtures: the tiny module, a closing picture and both
// tunnels' pictures and maps.
fs::path MakeRunData(const fs::path& root) {
  fs::path data = scene_frames::FixtureData(root);
  CurrentDir in_data(data);
  MakeTunnelData("texti2.pcx", "tunnel01.raw");
  MakeTunnelData("texti.pcx", "tunnel02.raw");
  fs::rename("tex.pcx", "vegs.pcx");
  fs::copy_file("vegs.pcx", "bleh.pcx");
  WriteFile("greet.pcx", MakePcx(320, 200, Bytes(64000, 3), To8Bit(FixturePalette6())));
  return data;
}

TEST(TunnelRun, MissingOrShortMapIsTheRuntimeErrorNamingTheFile) {
  ScratchDir dir("tunnel-map");
  fs::path data = MakeRunData(dir.path);
  struct Case {
    const char* scene;
    const char* map;
    int64_t size;  // -1: no file
    int code;
  } cases[] = {{"tunnel1", "tunnel01.raw", -1, 2},
               {"tunnel1", "tunnel01.raw", kMapFileBytes - 1, 100},
               {"tunnel2", "tunnel02.raw", -1, 2},
               {"tunnel2", "tunnel02.raw", 0, 100},
               {"tunnel2", "tunnel02.raw", 2 * kMapPlaneBytes, 100}};
  for (auto c : cases) {
    fs::path map = data / c.map;
    Bytes kept = RandomBytes(kMapFileBytes);
    fs::remove(map);
    if (c.size >= 0) WriteFile(map, Bytes(kept.begin(), kept.begin() + c.size));
    fs::path log = dir.path / "run.log";
    DemoRun run = RunDemo({"--data", data.string(), "--scenes", c.scene, "--frame-log",
                           log.string(), "--seed", "1", "--no-setup"},
                          dir.path);
    WriteFile(map, kept);
    EXPECT_EQ(run.exit_code, c.code) << c.map << " " << c.size;
    EXPECT_NE(run.out.find("Runtime error " + std::to_string(c.code)), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find(c.map), std::string::npos) << run.err;
    auto lines = ReadLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" T "), std::string::npos) << "left in text mode: " << lines.back();
  }
}

// Under the virtual clock one frame is drawn every tick, two displayed
// frames apart; the last one is cleared by the driver before it is seen.
TEST(TunnelRun, SceneOneShowsEveryFrameAndEndsBlack) {
  ScratchDir dir("tunnel-one-run");
  fs::path data = MakeRunData(dir.path), log = dir.path / "t1.log";
  DemoRun run = RunDemo({"--data", data.string(), "--scenes", "tunnel1", "--frame-log",
                         log.string(), "--seed", "1", "--no-setup"},
                        dir.path);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string black = scene_frames::LogCrc(Bytes(768, 0));
  int changes = 0;
  std::string video;
  std::map<long, std::string> dac_by_tick;  // as left at the end of each tick
  for (const auto& line : ReadFrameLog(log)) {
    if (line.frame_count >= 1076 && line.frame_count <= 1195 && line.video != video) ++changes;
    dac_by_tick[line.frame_count] = line.dac;
    video = line.video;
  }
  EXPECT_EQ(dac_by_tick[1164], dac_by_tick[1075]) << "frame 89 still at full strength";
  EXPECT_NE(dac_by_tick[1165], dac_by_tick[1075]) << "frame 90 dimmed";
  EXPECT_EQ(dac_by_tick[1195], black) << "black from frame 120";
  EXPECT_EQ(changes, 120);
}
}  // namespace
