// The five PCX loaders on small hand-made files: the decoding rule, the two
// reading strategies, the per-loader offset tests, palettes and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcx.h"
#include "platform/pc.h"
#include "support/in_scratch_dir.h"
#include "support/pcx_fixture.h"

namespace fs = std::filesystem;

namespace {

using pcx_fixture::Coding;
using pcx_fixture::Encode;

// A PCX file of coded data whose palette entry i is (i, 255 - i, 3).
std::vector<uint8_t> MakePcx(int16_t y_max, int16_t bytes_per_line, const std::vector<uint8_t>& data,
                             uint8_t marker = 12) {
  // Built once and shared by all the files. With another marker than 12 the same palette bytes are
  // still there, but the loaders do not take them as a palette. Callers give y_max as the last
  // row's number, 199 for 200 rows.
  static const pcx_fixture::Palette palette = pcx_fixture::MakePalette([](int i, int c) {
    return c == 0 ? i : c == 1 ? 255 - i : 3;
  });
  return pcx_fixture::File(y_max, bytes_per_line, data, palette, marker);
}

using PcxFiles = InScratchDir;

// Row 0 has runs of nine equal pixels, while in row 1 the last term changes from pixel to pixel,
// so the encoder meets both long runs and single values. The sum is cut to a byte: (10, 7) gives 1
// + 16 + 1 = 18, and from row 80 on the row term starts over from 0.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t(x / 9 + y / 5 * 16 + (x * y) % 3);
  return p;
}

}  // namespace

TEST_F(PcxFiles, FullScreenPictureFillsExactlyItsBytesWithEveryLoader) {
  auto pixels = Picture(320, 200);
  Write("p.pcx", MakePcx(199, 320, Encode(pixels, 320)));
  using Loader = void (*)(const char*, uint8_t*, uint32_t);
  // The three loaders share one signature. Each gets a fresh target larger than the picture,
  // prefilled with EEh, so a write past byte 63999 shows up.
  for (Loader load : {Loader(LoadPcx), Loader(LoadPcxClipped), Loader(ReadPcx)}) {
    std::vector<uint8_t> target(65535, 0xEE);
    load("p.pcx", target.data(), uint32_t(target.size()));
    EXPECT_EQ(0, std::memcmp(target.data(), pixels.data(), 64000));
    EXPECT_EQ(target[64000], 0xEE);
  }
}

TEST_F(PcxFiles, OneBlockAndTwoBlockFilesDecodeAlike) {
  auto pixels = Picture(320, 200);
  auto small = MakePcx(199, 320, Encode(pixels, 320));
  auto big = MakePcx(199, 320, Encode(pixels, 320, Coding::kPairs));  // every pixel two bytes
  // The two asserts hold each file to its own side of 64000 bytes; if both fell on the same side,
  // the comparison below would exercise only one reading strategy.
  ASSERT_LT(small.size(), 64000u);
  ASSERT_GE(big.size(), 64000u);
  Write("small.pcx", small);
  Write("big.pcx", big);
  std::vector<uint8_t> a(65535, 0), b(65535, 0);
  LoadPcx("small.pcx", a.data(), 65535);
  LoadPcx("big.pcx", b.data(), 65535);
  // Compares all 65535 bytes, so the zeros behind the picture must be untouched in both.
  EXPECT_EQ(a, b);
  EXPECT_EQ(0, std::memcmp(b.data(), pixels.data(), 64000));
}

TEST_F(PcxFiles, RunsOfZeroAndRunsAcrossRowEnds) {
  // Row 0: C0h 55h makes nothing; then a run of 6 across a 4-pixel row.
  Write("r.pcx", MakePcx(1, 4, {0xC0, 0x55, 0xC6, 9, 1, 2}));
  std::vector<uint8_t> t(64, 0);
  // The 1 and 2 of row 1 land on the two spilled 9s. The data ends there, so the last two bytes of
  // that row keep the 0 they were filled with.
  LoadPcx("r.pcx", t.data(), uint32_t(t.size()));
  // The run fills row 0 and spills 2 pixels into columns 4, 5 (= row 1's
  // first two bytes at stride 4); row 1 starts again at column 0.
  EXPECT_EQ((std::vector<uint8_t>(t.begin(), t.begin() + 8)), (std::vector<uint8_t>{9, 9, 9, 9, 1, 2, 0, 0}));
}

TEST_F(PcxFiles, TextureStopsShortOfItsLastTexelAndTargetsAreNeverOverrun) {
  std::vector<uint8_t> pixels(256 * 256, 7);
  Write("t.pcx", MakePcx(255, 256, Encode(pixels, 256)));
  std::vector<uint8_t> t(65536, 0);
  // The limit counts bytes: 65535 allows indexes 0 to 65534, so the last texel of the 65536 stays
  // 0. The ReadPcx call below passes one more and fills it.
  LoadPcx("t.pcx", t.data(), 65535);
  EXPECT_EQ(t[65534], 7);
  EXPECT_EQ(t[65535], 0);
  ReadPcx("t.pcx", t.data(), 65536);
  EXPECT_EQ(t[65535], 7);
  // A target smaller than the picture takes only what fits.
  std::vector<uint8_t> small(1000, 0);
  // The buffer is one byte longer than the limit given, so that an overrun by one lands in index
  // 999 and can be seen.
  ReadPcx("t.pcx", small.data(), 999);
  EXPECT_EQ(small[998], 7);
  EXPECT_EQ(small[999], 0);
}

TEST_F(PcxFiles, ClippedLoaderKeepsTheTopLeftCorner) {
  auto pixels = Picture(400, 260);
  Write("w.pcx", MakePcx(259, 400, Encode(pixels, 400)));
  std::vector<uint8_t> t(65000, 0xAA);
  LoadPcxClipped("w.pcx", t.data(), 65000);
  // The picture has 400 bytes to a row and the target 320, so the same pixel has a different
  // offset in each. The steps of 13 and 7 sample the corner instead of testing all 64000 pixels.
  for (int y = 0; y < 200; y += 13)
    for (int x = 0; x < 320; x += 7) ASSERT_EQ(t[y * 320 + x], pixels[y * 400 + x]);
  EXPECT_EQ(t[64000], 0xAA);
  // A smaller picture leaves the rest as it was.
  Write("s.pcx", MakePcx(9, 100, Encode(Picture(100, 10), 100)));
  std::vector<uint8_t> u(65000, 0xAA);
  LoadPcxClipped("s.pcx", u.data(), 65000);
  // Column 100 of row 0 is just right of the small picture, and the next check is the first byte
  // of row 10, just below it.
  EXPECT_EQ(u[100], 0xAA);
  EXPECT_EQ(u[10 * 320], 0xAA);
}

TEST_F(PcxFiles, DataEndingEarlyStopsDecodingAtTheMarker) {
  // C5h 04h is a run of five 4s and 01h a single pixel: six pixels where the header promises
  // 64000.
  Write("e.pcx", MakePcx(199, 320, {0xC5, 4, 1}));
  std::vector<uint8_t> t(65000, 0xAA);
  LoadPcx("e.pcx", t.data(), 65000);
  EXPECT_EQ((std::vector<uint8_t>(t.begin(), t.begin() + 7)), (std::vector<uint8_t>{4, 4, 4, 4, 4, 1, 0xAA}));
  std::vector<uint8_t> u(65000, 0xAA);
  ReadPcx("e.pcx", u.data(), 65000);
  // Compares the whole buffers, so both loaders must stop at the same pixel and leave the AAh
  // behind it.
  EXPECT_EQ(t, u);
}

TEST_F(PcxFiles, PaletteIsSetDividedByFourOrLeftAlone) {
  Write("p.pcx", MakePcx(0, 1, {5}));
  Write("n.pcx", MakePcx(0, 1, {5}, 11));
  // A colour unlike what the file holds: had the palette been loaded, entry 9 would read (2, 61,
  // 0).
  SetColor(9, 1, 2, 3);
  LoadPcxPalette("n.pcx");
  uint8_t r, g, b;
  GetColor(9, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{1, 2, 3}));
  ReadPcxPalette("p.pcx");
  GetColor(0, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0, 63, 0}));  // 255 -> 63, 3 -> 0
  // Entry 200 is (200, 55, 3) in the file; a quarter of each, rounded down, is (50, 13, 0).
  GetColor(200, r, g, b);
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{50, 13, 0}));
}

TEST_F(PcxFiles, MissingAndShortFilesEndTheProgram) {
  std::vector<uint8_t> t(65000);
  // The loads are plain function pointers, so their lambdas cannot capture and each makes its own
  // buffer.
  struct { void (*load)(); const char* console; int code; } cases[] = {
      {[] { std::vector<uint8_t> t(65000); LoadPcx("none.pcx", t.data(), 65000); }, "PCX NOT FOUND!", 2},
      {[] { std::vector<uint8_t> t(65000); LoadPcxClipped("none.pcx", t.data(), 65000); }, "PCX NOT FOUND!", 2},
      {[] { LoadPcxPalette("none.pcx"); }, "FILE NOT FOUND!", 2},
      {[] { ReadPcxPalette("none.pcx"); }, "FILE NOT FOUND!", 2},
      {[] { std::vector<uint8_t> t(65000); ReadPcx("none.pcx", t.data(), 65000); }, "[PCX] FILE NOT FOUND!", 2},
      {[] { std::vector<uint8_t> t(65000); ReadPcx("short.pcx", t.data(), 65000); }, "Runtime error 100", 100},
      {[] { LoadPcxPalette("short.pcx"); }, "Runtime error 100", 100},
  };
  // This file does exist, so its cases get past the opening and end with code 100 instead of 2.
  Write("short.pcx", std::vector<uint8_t>(896, 12));
  for (auto& c : cases) {
    // Each load runs in a child process, since it ends the program. The exit with 99 is reached
    // only if the loader returns, and then the expected code does not match.
    EXPECT_EXIT(
        {
          c.load();
          std::exit(99);
        },
        ::testing::ExitedWithCode(c.code), "");
  }
  // The console text: the death test's child writes it to the text screen.
  for (auto& c : cases) {
    // The loader does not return, so the handler that reports the screen has to be registered
    // before the call. It writes to stderr, the stream that EXPECT_EXIT matches against the
    // pattern.
    EXPECT_EXIT(
        {
          ::testing::internal::CaptureStdout();
          std::atexit([] {
            // Takes the top row without its trailing blanks. On a blank row the search gives npos,
            // and npos + 1 is 0, which leaves an empty text. The brackets printed around it make
            // the match cover the whole message, not a part of it.
            std::string text(reinterpret_cast<const char*>(Pc.text_char), 80);
            std::fprintf(stderr, "[%s]", text.substr(0, text.find_last_not_of(' ') + 1).c_str());
          });
          c.load();
        },
        ::testing::ExitedWithCode(c.code), std::string("\\[") + (c.console[0] == '[' ? "\\" : "") + c.console + "\\]");
  }
}
