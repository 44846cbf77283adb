// Sprite banks: grabbing into a slot, and clipped transparent drawing.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/sprite.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;

// A bank of `images` images of width x height, each pixel its own value
// (never 0) except transparent diagonal stripes, grabbed from a source picture.
struct Bank {
  std::vector<uint8_t> source = std::vector<uint8_t>(64000);
  std::vector<uint8_t> block;
  Sprite sprite;

  Bank(int width, int height, int images) : block(size_t(width * height * images) + 16, 0) {
    sprite.Bank = block.data();
    for (int image = 0; image < images; ++image) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          uint8_t v = uint8_t((x * 7 + y * 13 + image * 101) % 250 + 1);
          if ((x + y) % 5 == 3) v = 0;
          source[y * 320 + image * width + x] = v;
        }
      }
      GrabSprite(sprite, int16_t(image), int16_t(image * width), 0, int16_t(width), int16_t(height),
                 source.data());
    }
  }
  uint8_t Pixel(int image, int x, int y) const {
    return source[y * 320 + image * (sprite.LastColumn + 1) + x];
  }
};

// Draws the sprite on a screen of kUntouched and checks every pixel against
// the plain rule: image pixel (X - x, Y - y) where that lies inside both the
// image and the clip window and is not 0, the old pixel elsewhere.
void ExpectDrawn(const Bank& bank, const ClipWindow& clip, int image, int x, int y) {
  std::vector<uint8_t> screen(64000, kUntouched);
  DrawSprite(bank.sprite, clip, int16_t(image), int16_t(x), int16_t(y), screen.data());
  int width = bank.sprite.LastColumn + 1, height = bank.sprite.LastRow + 1;
  int drawn = 0;
  for (int sy = 0; sy < 200; ++sy) {
    for (int sx = 0; sx < 320; ++sx) {
      int ix = sx - x, iy = sy - y;
      bool inside = ix >= 0 && ix < width && iy >= 0 && iy < height && sx >= clip.Left &&
                    sx <= clip.Right && sy >= clip.Top && sy <= clip.Bottom;
      uint8_t want = kUntouched;
      if (inside && bank.Pixel(image, ix, iy) != 0) want = bank.Pixel(image, ix, iy);
      ASSERT_EQ(screen[sy * 320 + sx], want) << "screen (" << sx << ", " << sy << ")";
      drawn += screen[sy * 320 + sx] != kUntouched;
    }
  }
  // So that a case meant to draw something cannot pass by drawing nothing.
  bool visible = x + width - 1 >= clip.Left && x <= clip.Right && y + height - 1 >= clip.Top &&
                 y <= clip.Bottom;
  EXPECT_EQ(drawn > 0, visible);
}

TEST(GrabSprite, Image2Of160x18FillsBytes5760To8639) {
  std::vector<uint8_t> source(64000);
  for (int p = 0; p < 64000; ++p) source[p] = uint8_t(p * 31 % 255 + 1);
  std::vector<uint8_t> block(9000, kUntouched);
  Sprite sprite;
  sprite.Bank = block.data();
  GrabSprite(sprite, 2, 17, 100, 160, 18, source.data());
  EXPECT_EQ(sprite.ImageSize, 2880);
  EXPECT_EQ(sprite.LastColumn, 159);
  EXPECT_EQ(sprite.LastRow, 17);
  for (int i = 0; i < 9000; ++i) {
    int n = i - 5760;
    uint8_t want = n >= 0 && n < 2880 ? source[(100 + n / 160) * 320 + 17 + n % 160] : kUntouched;
    ASSERT_EQ(block[i], want) << "bank byte " << i;
  }
}

TEST(GrabSprite, SizeFieldsKeepTheirLowBits) {
  std::vector<uint8_t> source(64000, 1);
  std::vector<uint8_t> block(256 * 2, 0);
  Sprite sprite;
  sprite.Bank = block.data();
  GrabSprite(sprite, 0, 0, 0, 256, 1, source.data());
  EXPECT_EQ(sprite.LastColumn, 255);
  EXPECT_EQ(sprite.LastRow, 0);
  EXPECT_EQ(sprite.ImageSize, 256);
}

TEST(DrawSprite, ClipsOnEveryEdgeAndKeepsColour0Transparent) {
  Bank bank(40, 25, 3);  // images 40 wide, 25 high
  ClipWindow screen;
  SetClipWindow(screen, 0, 0, 319, 199);
  EXPECT_EQ(screen.Left, 0);
  EXPECT_EQ(screen.Top, 0);
  EXPECT_EQ(screen.Right, 319);
  EXPECT_EQ(screen.Bottom, 199);
  ClipWindow box;
  SetClipWindow(box, 50, 30, 249, 149);
  struct Case {
    const char* what;
    const ClipWindow& clip;
    int image, x, y;
  };
  const Case cases[] = {
      {"inside", box, 0, 100, 60},
      {"second image", box, 1, 100, 60},
      {"past Right", box, 2, 230, 60},
      {"past Bottom", box, 0, 100, 140},
      {"before Left", box, 1, 30, 60},
      {"above Top", box, 0, 100, 10},
      {"past all four", screen, 0, -5, -3},
      {"one column at Right", box, 0, 249, 60},
      {"one column at Left", box, 0, 11, 60},
      {"one row at Bottom", box, 0, 100, 149},
      {"one row at Top", box, 0, 100, 6},
      {"corner past Right and Bottom", box, 2, 240, 140},
      {"corner before Left and above Top", box, 1, 20, 10},
      {"wholly past Right", box, 0, 250, 60},
      {"wholly before Left", box, 0, 10, 60},
      {"wholly below", box, 0, 100, 150},
      {"wholly above", box, 0, 100, 5},
      {"far away", box, 0, -300, 190},
      {"x = -10 on the full screen", screen, 0, -10, 80},
      {"bottom right of the screen", screen, 2, 300, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectDrawn(bank, c.clip, c.image, c.x, c.y);
  }
}

TEST(DrawSprite, AtXMinus10StartsWithItsEleventhColumn) {
  Bank bank(40, 25, 1);
  ClipWindow screen;
  SetClipWindow(screen, 0, 0, 319, 199);
  std::vector<uint8_t> out(64000, kUntouched);
  DrawSprite(bank.sprite, screen, 0, -10, 0, out.data());
  EXPECT_EQ(out[5 * 320 + 0], bank.Pixel(0, 10, 5));
  EXPECT_EQ(out[5 * 320 + 29], bank.Pixel(0, 39, 5));
  EXPECT_EQ(out[5 * 320 + 30], kUntouched);
}

TEST(DrawSprite, OnePixelWideAndHighImages) {
  ClipWindow screen;
  SetClipWindow(screen, 0, 0, 319, 199);
  Bank column(1, 30, 2), row(30, 1, 2), dot(1, 1, 2);
  for (const Bank* bank : {&column, &row, &dot}) {
    ExpectDrawn(*bank, screen, 1, 160, 100);
    ExpectDrawn(*bank, screen, 1, 319, 199);
    ExpectDrawn(*bank, screen, 0, 0, 0);
    ExpectDrawn(*bank, screen, 0, -1, -1);
  }
}

// An image whose bytes run past the bank's 64 KB goes on from byte 0, even
// in the middle of a row: a 200 x 200 image 1 starts at byte 40000 and its
// row 127 crosses the wrap 136 bytes in.
TEST(DrawSprite, ImageRowCrossingThe64KWrapGoesOnFromByte0) {
  std::vector<uint8_t> block(0x10000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i % 251 == 7 ? 0 : i % 251 + 1);
  Sprite sprite;
  sprite.Bank = block.data();
  sprite.LastColumn = 199;
  sprite.LastRow = 199;
  sprite.ImageSize = 40000;
  ClipWindow screen;
  SetClipWindow(screen, 0, 0, 319, 199);
  std::vector<uint8_t> out(64000, kUntouched);
  DrawSprite(sprite, screen, 1, 60, 0, out.data());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const uint8_t pixel = block[(40000 + y * 200 + x) & 0xFFFF];
      ASSERT_EQ(out[y * 320 + 60 + x], pixel != 0 ? pixel : kUntouched) << "image (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
