// The tunnel machinery: the shift tables, the warp and the painter against
// literal loops, the dimmer, the beat flash and the map reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "gfx/gfx.h"
#include "scenes/tunnel.h"
#include "scenes/tunnel_one.h"
#include "scenes/tunnel_two.h"
#include "support/tunnel_fixture.h"

using namespace tunnel;
using namespace tunnel_one;
using namespace tunnel_two;
using namespace tunnel_fixture;

namespace {

// ---- Literal models of the warp and the painter -----------------------------------

void ModelWarp(uint8_t* d, const uint8_t* s, const uint16_t* ct, const uint16_t* rt, int p, int q) {
  // The row r picks the shift of the texture column and the column k picks the shift of the
  // texture row, so each line of the result moves as a whole in either direction.
  for (int r = 0; r < 256; ++r) {
    for (int k = 0; k < 256; ++k) {
      // Only the table's high byte is a shift. The mask wraps negative values too: shift 0 with k
      // = 1 gives -1 & 255 = 255.
      int su = ((ct[(p - r) & 255] >> 8) - k) & 255;
      int sv = ((rt[(q - k) & 255] >> 8) - r) & 255;
      int so = sv * 256 + su, dof = r * 256 + k;
      if (so == 65535) so = 65534;
      // Offsets 65534 and 65535 thus share one byte, and k = 255 comes after k = 254, so the value
      // for (255, 255) is the one that stays.
      if (dof == 65535) dof = 65534;
      d[dof] = s[so];
    }
  }
}

// ---- Shift tables -------------------------------------------------------------------

TEST(TunnelShiftTables, SceneOneSamplesAndRange) {
  // Entries keep the low 16 bits of a larger sum: 1568768 - 23 * 65536 = 61440, whose high byte is
  // 240.
  uint16_t column[256], row[256];
  BuildShiftTablesOne(column, row);
  struct Case {
    int i;
    const uint16_t* table;
    int shift;
  } cases[] = {
      {0, column, 240}, {64, column, 31}, {192, column, 192}, {0, row, 31}, {64, row, 240}};
  for (auto c : cases) EXPECT_EQ(c.table[c.i] >> 8, c.shift) << "entry " << c.i;
  EXPECT_EQ(column[0], uint16_t(1568768));
  EXPECT_EQ(column[64], uint16_t(1581024));
  EXPECT_EQ(column[192], uint16_t(1556512));
  for (int i = 0; i < 256; ++i) {
    // The shift swings about 240 and wraps past 255: 1581024 lies 12256 above the middle, nearly
    // 48 texels, which gives 287 - 256 = 31. The allowed range therefore has two pieces, 192..255
    // and 0..31.
    for (int s : {column[i] >> 8, row[i] >> 8}) EXPECT_TRUE(s >= 192 || s <= 31) << i;
  }
}

TEST(TunnelShiftTables, SceneTwoSamples) {
  uint16_t column[256], row[256];
  BuildShiftTablesTwo(column, row);
  struct Case {
    int i, column, row;
  } cases[] = {{0, 2000, 1000}, {64, 4000, 500}, {128, 1965, 0}, {192, 0, 509}, {255, 2000, 1000}};
  for (auto c : cases) {
    EXPECT_EQ(column[c.i], c.column) << "entry " << c.i;
    EXPECT_EQ(row[c.i], c.row) << "entry " << c.i;
  }
  // These limits keep the high bytes at no more than 15 and 3, so scene two's shifts do not wrap.
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(column[i], 4000);
    EXPECT_LE(row[i], 1000);
  }
}

// ---- Warp -------------------------------------------------------------------------

// Storage for a 65535-byte texture plus one guard byte where texel
// (255, 255) would be.
constexpr uint8_t kGuard = 0xA5;

TEST(TunnelWarp, ZeroShiftsMirrorTheTextureSaveAtTheMissingTexel) {
  Bytes source = RandomBytes(65536), dest(65536, 0);
  source[65535] = kGuard;
  dest[65535] = kGuard;
  std::array<uint16_t, 256> table;
  // With all entries equal the phases cannot matter either, so the same picture is expected for
  // each of them.
  table.fill(0x00FF);  // only the high byte is a shift
  for (int phase : {0, 4, 132, 255}) {
    WarpTexture(dest.data(), source.data(), table.data(), table.data(), int16_t(phase),
                int16_t(phase));
    for (int v = 0; v < 256; ++v) {
      for (int u = 0; u < 256; ++u) {
        int d = v * 256 + u;
        // These offsets break the plain mirror and are checked one by one below. (1, 1) mirrors to
        // the missing texel 65535, and 65534 is written for (254, 255) and then again for (255,
        // 255).
        if (d >= 65534 || d == 257) continue;
        ASSERT_EQ(dest[d], source[((256 - v) & 255) * 256 + ((256 - u) & 255)]) << u << "," << v;
      }
    }
    EXPECT_EQ(dest[0], source[0]);
    EXPECT_EQ(dest[1], source[255]);
    EXPECT_EQ(dest[257], source[65534]) << "(1, 1) reads 65534 in place of 65535";
    EXPECT_EQ(dest[65534], source[257]) << "(255, 255) lands on 65534";
    EXPECT_EQ(dest[65535], kGuard) << "offset 65535 is never written";
  }
}

TEST(TunnelWarp, MatchesTheLiteralLoopForAnyTablesAndPhases) {
  Bytes source = RandomBytes(65536), dest(65536, 0), model(65536, 0);
  source[65535] = kGuard;
  for (int round = 0; round < 6; ++round) {
    uint16_t ct[256], rt[256];
    for (int i = 0; i < 256; ++i) {
      ct[i] = uint16_t(NextByte() << 8 | NextByte());
      rt[i] = uint16_t(NextByte() << 8 | NextByte());
    }
    // Rounds 0 and 1 replace the random tables with the scenes' own; rounds 2 to 5 keep random
    // ones, whose shifts cover far more than the scenes use.
    if (round == 0) BuildShiftTablesOne(ct, rt);
    if (round == 1) BuildShiftTablesTwo(ct, rt);
    int p = NextByte(), q = NextByte();
    WarpTexture(dest.data(), source.data(), ct, rt, int16_t(p), int16_t(q));
    ModelWarp(model.data(), source.data(), ct, rt, p, q);
    // This byte lies outside the 65535-byte texture, so it is made equal on both sides before the
    // comparison.
    dest[65535] = model[65535] = 0;
    ASSERT_EQ(FirstDifference(dest, model, 256), "") << "round " << round;
  }
}

// ---- Painter ------------------------------------------------------------------------

TEST(TunnelRender, MatchesTheLiteralLoopAndLeavesRowZeroAndLastColumn) {
  Bytes texture = RandomBytes(65536), column = RandomBytes(kMapPlaneBytes),
        row = RandomBytes(kMapPlaneBytes);
  texture[65535] = kGuard;
  column[7 * 320 + 9] = 255;  // addresses texel 65535 at scroll 0
  row[7 * 320 + 9] = 0xFF;
  // The scrolls run below 0 and far above 255, because a scene may keep adding to its scroll
  // without wrapping it.
  for (int32_t scroll : {0, 1, 100, 255, 256 + 17, -3, 1000004}) {
    // Both buffers start with the same fill, so a pixel painted by only one side shows up as a
    // difference, and the fill left in row 0 and column 319 shows they were skipped.
    Bytes frame(64000, 0xEE), model(64000, 0xEE);
    RenderTunnel(frame.data(), texture.data(), column.data(), row.data(), scroll);
    ModelRender(model.data(), texture.data(), column.data(), row.data(), scroll);
    ASSERT_EQ(FirstDifference(frame, model, 320), "") << "scroll " << scroll;
    for (int x = 0; x < 320; ++x) EXPECT_EQ(frame[x], 0xEE);
    for (int y = 0; y < 200; ++y) EXPECT_EQ(frame[y * 320 + 319], 0xEE);
  }
  Bytes frame(64000, 0);
  RenderTunnel(frame.data(), texture.data(), column.data(), row.data(), 256);
  // Scroll 256 acts as scroll 0, and the texel is named here directly, so this check does not lean
  // on the model.
  EXPECT_EQ(frame[7 * 320 + 9], texture[65534]);
}

// ---- Dimmer -------------------------------------------------------------------------

TEST(TunnelDim, ScalesWhatIsOnTheDisplayAndCompounds) {
  Dac full;
  full.fill(63);
  WriteDac(full);
  // Each call scales what the DAC holds at that moment, with truncation: 63 * 32 / 64 = 31, then
  // 31 * 32 / 64 = 15. Scaling from a saved palette would stay at 31.
  DimPalette(32);
  DimPalette(32);
  for (uint8_t c : ReadDac()) ASSERT_EQ(c, 15);

  Dac mixed = FixturePalette6(), expected = mixed;
  WriteDac(mixed);
  for (int level : {62, 60, 33, 2}) {
    DimPalette(uint16_t(level));
    // The model's palette is carried from level to level as well, so rounding losses build up
    // alike on both sides.
    ModelDim(expected, level);
    ASSERT_EQ(ReadDac(), expected) << "level " << level;
  }
  WriteDac(mixed);
  // Level 64 is full strength and must change nothing; level 0 is black.
  DimPalette(64);
  EXPECT_EQ(ReadDac(), mixed);
  DimPalette(0);
  for (uint8_t c : ReadDac()) ASSERT_EQ(c, 0);
}

// ---- Beat flash -----------------------------------------------------------------------

TEST(TunnelBeatFlash, ColourZeroFollowsTheRow) {
  struct Case {
    uint16_t row;
    uint8_t level;
  } cases[] = {{0, 63}, {1, 63}, {17, 63}, {48, 63}, {49, 63}, {2, 0}, {15, 0}, {63, 0}};
  // The flash is on for the first two rows of every 16: 17 % 16 = 1 and 48 % 16 = 0 light it,
  // while 63 % 16 = 15 does not.
  for (auto c : cases) {
    // The starting colour is neither 63 nor 0, so a call that wrote nothing would fail in both the
    // lit and the dark cases.
    SetColor(0, 20, 30, 40);
    SetColor(1, 20, 30, 40);
    BeatFlash(c.row);
    uint8_t r, g, b;
    GetColor(0, r, g, b);
    EXPECT_EQ(r, c.level) << "row " << c.row;
    EXPECT_EQ(g, c.level) << "row " << c.row;
    EXPECT_EQ(b, c.level) << "row " << c.row;
    GetColor(1, r, g, b);
    EXPECT_EQ(r, 20) << "only colour 0 flashes";
  }
}

// ---- Map reader --------------------------------------------------------------------------

TEST(TunnelMap, ReadsThreePlanesInOrderAndIgnoresTheRest) {
  WorkDir dir;
  Bytes file(kMapFileBytes + 100);
  // The three planes get separate value ranges, 0..60, 80..140 and 160..220, so swapped planes
  // cannot compare equal. The period 61 does not divide 320, so data displaced by one row differs
  // too.
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / kMapPlaneBytes * 80 + i % 61);
  WriteFile("map.raw", file);
  Bytes planes[3] = {Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes)};
  ReadTunnelMap("map.raw", planes[0].data(), planes[1].data(), planes[2].data());
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(std::equal(planes[p].begin(), planes[p].end(), file.begin() + p * kMapPlaneBytes))
        << "plane " << p;
  }
}

using TunnelMapDeathTest = testing::Test;

TEST(TunnelMapDeathTest, MissingIsErrorTwoShortIsErrorHundred) {
  // In this style the child process runs the test again from its start up to the checked
  // statement, so the setup above that statement is repeated there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WorkDir dir;
  Bytes planes[3] = {Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes), Bytes(kMapPlaneBytes)};
  auto read = [&] {
    ReadTunnelMap("tunnel01.raw", planes[0].data(), planes[1].data(), planes[2].data());
  };
  EXPECT_EXIT(read(), testing::ExitedWithCode(2), "tunnel01\\.raw");
  // The sizes end the file at nothing, inside the first plane, exactly after it, inside the third
  // and one byte before the end, so a short read is met at different points.
  for (size_t size : {size_t(0), size_t(100), size_t(kMapPlaneBytes),
                      size_t(2 * kMapPlaneBytes + 5), size_t(kMapFileBytes - 1)}) {
    WriteFile("tunnel01.raw", Bytes(size, 1));
    EXPECT_EXIT(read(), testing::ExitedWithCode(100), "tunnel01\\.raw") << size << " bytes";
  }
  WriteFile("tunnel01.raw", Bytes(kMapFileBytes, 1));
  // Runs in the test process itself: a runtime error here would end the whole test program, so
  // returning is the check.
  read();
}
}  // namespace
