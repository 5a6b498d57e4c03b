#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib_fixture.h"
#include "screen.h"
#include "sprite.h"

namespace {

using SpriteTest = LibTest;

// A frame whose every byte differs from its neighbours', so that any
// misplaced write shows.
std::vector<std::int8_t> PatternFrame() {
  std::vector<std::int8_t> frame(kFrameBytes);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::int8_t>(i * 13 + i / 320);
  return frame;
}

TEST_F(SpriteTest, PutSpriteOperationsAndKeys) {
  // A 4 x 1 image drawn over bytes of 0x0F.
  struct Case {
    const char* name;
    std::array<int, 4> pixels;
    int operation, key;
    std::array<int, 4> expected;
  };
  const Case cases[] = {
      {"copy, key 255 draws every pixel, 255 too", {255, 0, 200, 7}, 0, 255, {255, 0, 200, 7}},
      {"copy, key 0 keeps the frame under 0", {0, 5, 0, 6}, 0, 0, {0x0F, 5, 0x0F, 6}},
      {"skipped pixels still use up their bytes", {0, 0, 9, 0}, 0, 0, {0x0F, 0x0F, 9, 0x0F}},
      {"key 200 never matches (200 reads as -56)", {200, 1, 200, 2}, 0, 200, {200, 1, 200, 2}},
      {"key -56 leaves out 200", {200, 1, 200, 2}, 0, -56, {0x0F, 1, 0x0F, 2}},
      {"key -1 leaves out 255", {255, 3, 255, 4}, 0, -1, {0x0F, 3, 0x0F, 4}},
      {"key 128 never matches", {128, 0, 255, 1}, 0, 128, {128, 0, 255, 1}},
      {"xor", {0xF0, 0x3C, 0x00, 0xFF}, 1, 255, {0xFF, 0x33, 0x0F, 0xF0}},
      {"and", {0xF0, 0x3C, 0x00, 0xFF}, 2, 255, {0x00, 0x0C, 0x00, 0x0F}},
      {"or", {0xF0, 0x3C, 0x00, 0xFF}, 3, 255, {0xFF, 0x3F, 0x0F, 0xFF}},
      {"xor with a key", {0xF0, 0x3C, 0x00, 0xFF}, 1, 0x3C, {0xFF, 0x0F, 0x0F, 0xF0}},
      {"or with a key", {0xF0, 0x3C, 0x00, 0xFF}, 3, -16, {0x0F, 0x3F, 0x0F, 0xFF}},
      {"operation 4 draws nothing", {1, 2, 3, 4}, 4, 255, {0x0F, 0x0F, 0x0F, 0x0F}},
      {"operation 4 with a key draws nothing", {1, 2, 3, 4}, 4, 0, {0x0F, 0x0F, 0x0F, 0x0F}},
      {"operation -1 draws nothing", {1, 2, 3, 4}, -1, 255, {0x0F, 0x0F, 0x0F, 0x0F}},
  };
  // Inside the frame, and across its end where only the first two pixels land.
  struct Place {
    const char* name;
    int x, y, inside;
  };
  const Place places[] = {{"inside", 100, 50, 4}, {"at the end of the frame", 318, 199, 2}};
  for (const Place& at : places) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + at.name);
      std::vector<std::int8_t> frame(65536, 0x0F);
      SetVirScreen(frame.data());
      const std::vector<int> pixels(c.pixels.begin(), c.pixels.end());
      PutSprite(at.x, at.y, MakeSprite(4, 1, pixels).data(), c.operation, c.key);
      std::vector<std::int8_t> expected(65536, 0x0F);
      for (int i = 0; i < at.inside; ++i) expected[xy(at.x + i, at.y)] = static_cast<std::int8_t>(c.expected[i]);
      EXPECT_EQ(frame, expected);
    }
  }
}

TEST_F(SpriteTest, PutSpritePlacesRowsBelowEachOther) {
  std::vector<std::int8_t> frame(kFrameBytes, 0);
  SetVirScreen(frame.data());
  PutSprite(10, 20, MakeSprite(2, 3, {1, 2, 3, 4, 5, 6}).data(), kOpCopy, kNoKey);
  std::vector<std::int8_t> expected(kFrameBytes, 0);
  expected[xy(10, 20)] = 1;
  expected[xy(11, 20)] = 2;
  expected[xy(10, 21)] = 3;
  expected[xy(11, 21)] = 4;
  expected[xy(10, 22)] = 5;
  expected[xy(11, 22)] = 6;
  EXPECT_EQ(frame, expected);
}

TEST_F(SpriteTest, PutSpritePastTheRightEdgeLandsOnTheNextRow) {
  std::vector<std::int8_t> frame(kFrameBytes, 0);
  SetVirScreen(frame.data());
  PutSprite(319, 0, MakeSprite(2, 1, {8, 9}).data(), kOpCopy, kNoKey);
  EXPECT_EQ(frame[319], 8);
  EXPECT_EQ(frame[320], 9);
}

TEST_F(SpriteTest, PutSpriteBelowTheFrameIsLeftOut) {
  // Rows 199 and 200 on a whole 64 KiB segment: only row 199 is drawn.
  std::vector<std::int8_t> frame(65536, 0);
  SetVirScreen(frame.data());
  PutSprite(0, 199, MakeSprite(2, 2, {1, 2, 3, 4}).data(), kOpCopy, kNoKey);
  std::vector<std::int8_t> expected(65536, 0);
  expected[xy(0, 199)] = 1;
  expected[xy(1, 199)] = 2;
  EXPECT_EQ(frame, expected);
}

TEST_F(SpriteTest, PutSpriteWithAnEmptySideDrawsNothing) {
  for (const auto& [w, h] : {std::pair{0, 1}, std::pair{1, 0}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    std::vector<std::int8_t> frame(kFrameBytes, 0);
    SetVirScreen(frame.data());
    PutSprite(0, 0, MakeSprite(w, h, {1}).data(), kOpCopy, kNoKey);
    EXPECT_EQ(frame, std::vector<std::int8_t>(kFrameBytes, 0));
  }
}

TEST_F(SpriteTest, XorTwiceRestoresTheFrame) {
  std::vector<std::int8_t> frame = PatternFrame();
  const std::vector<std::int8_t> before = frame;
  SetVirScreen(frame.data());
  std::vector<int> pixels(81);
  for (int i = 0; i < 81; ++i) pixels[static_cast<std::size_t>(i)] = i * 37;
  const std::vector<std::int8_t> image = MakeSprite(9, 9, pixels);
  PutSprite(30, 40, image.data(), kOpXor, kNoKey);
  EXPECT_NE(frame, before);
  PutSprite(30, 40, image.data(), kOpXor, kNoKey);
  EXPECT_EQ(frame, before);
}

TEST_F(SpriteTest, GetSpriteHeaderAndBlock) {
  struct Case {
    const char* name;
    int x, y;
    std::uint8_t w, h;
    std::array<std::int8_t, 4> header;
  };
  const Case cases[] = {
      {"a person's 10 x 10 block", 20, 30, 9, 9, {0, 10, 0, 9}},
      {"one pixel", 20, 30, 0, 0, {0, 1, 0, 0}},
      {"width 256 wraps the width byte to 0", 20, 30, 255, 1, {0, 0, 0, 1}},
      // Rows run on into the next line; those past the frame read as 0.
      {"across the right edge and the frame's end", 300, 195, 39, 9, {0, 40, 0, 9}},
      {"left of the frame's start, wrapping to its end", -10, 0, 19, 0, {0, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int8_t> frame = PatternFrame();
    SetVirScreen(frame.data());
    const std::size_t size = 4 + std::size_t{c.w + 1u} * (c.h + 1u);
    std::vector<std::int8_t> buffer(size + 1, 0x55);
    GetSprite(c.x, c.y, c.w, c.h, buffer.data());
    std::vector<std::int8_t> expected(c.header.begin(), c.header.end());
    for (int r = c.y; r <= c.y + c.h; ++r) {
      for (int col = c.x; col <= c.x + c.w; ++col) {
        const std::uint16_t at = xy(col, r);
        expected.push_back(at < frame.size() ? frame[at] : std::int8_t{0});
      }
    }
    expected.push_back(0x55);  // nothing written past the block
    EXPECT_EQ(buffer, expected);
  }
}

TEST_F(SpriteTest, GetSpriteRoundTripRestoresAllButTheLastRow) {
  const int x = 40, y = 60;
  std::vector<std::int8_t> frame = PatternFrame();
  const std::vector<std::int8_t> before = frame;
  SetVirScreen(frame.data());
  std::array<std::int8_t, 104> saved{};
  GetSprite(x, y, 9, 9, saved.data());

  PutSprite(x, y, saved.data(), kOpCopy, kNoKey);
  EXPECT_EQ(frame, before) << "drawn straight back";

  // A person drawn over the cell, and changes in the block's last row.
  DrawFillBox(x, y, x + 9, y + 8, 1);
  PutPixel(x + 3, y + 9, 2, kOpCopy);
  PutPixel(x + 9, y + 9, 3, kOpCopy);
  PutSprite(x, y, saved.data(), kOpCopy, kNoKey);
  std::vector<std::int8_t> expected = before;
  expected[xy(x + 3, y + 9)] = 2;
  expected[xy(x + 9, y + 9)] = 3;
  EXPECT_EQ(frame, expected);
}

TEST_F(SpriteTest, GetSpriteOfOnePixelDrawsBackNothing) {
  std::vector<std::int8_t> frame = PatternFrame();
  SetVirScreen(frame.data());
  std::array<std::int8_t, 5> saved{};
  GetSprite(7, 8, 0, 0, saved.data());
  PutPixel(7, 8, 99, kOpCopy);
  PutSprite(7, 8, saved.data(), kOpCopy, kNoKey);
  EXPECT_EQ(GetPixel(7, 8), 99);
}

TEST_F(SpriteTest, GetSpriteBelowTheFrameReadsZero) {
  std::vector<std::int8_t> frame(65536, 6);
  SetVirScreen(frame.data());
  std::array<std::int8_t, 4 + 2> saved{};
  GetSprite(0, 199, 0, 1, saved.data());
  EXPECT_EQ(saved[4], 6);
  EXPECT_EQ(saved[5], 0);
}

TEST_F(SpriteTest, PutPixelOperations) {
  struct Case {
    const char* name;
    int operation;
    int expected;
  };
  const Case cases[] = {
      {"copy", 0, 0x3C}, {"xor", 1, 0x33}, {"and", 2, 0x0C},
      {"or", 3, 0x3F},   {"4 draws nothing", 4, 0x0F}, {"-1 draws nothing", -1, 0x0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int8_t> frame(kFrameBytes, 0x0F);
    SetVirScreen(frame.data());
    PutPixel(12, 34, 0x3C, c.operation);
    std::vector<std::int8_t> expected(kFrameBytes, 0x0F);
    expected[xy(12, 34)] = static_cast<std::int8_t>(c.expected);
    EXPECT_EQ(frame, expected);
    EXPECT_EQ(GetPixel(12, 34), static_cast<std::int8_t>(c.expected));
  }
}

TEST_F(SpriteTest, ReadModifyWritePointsTmpAtThePixel) {
  PutPixel(5, 6, 1, kOpXor);
  EXPECT_EQ(tmp, libVirScreen + xy(5, 6));
  PutSprite(7, 8, MakeSprite(2, 1, {1, 1}).data(), kOpOr, kNoKey);
  EXPECT_EQ(tmp, libVirScreen + xy(8, 8));
}

TEST_F(SpriteTest, PixelsPastTheFrameAreIgnoredAndReadZero) {
  std::vector<std::int8_t> frame(65536, 4);
  SetVirScreen(frame.data());
  PutPixel(0, 200, 1, kOpCopy);
  PutPixel(319, 203, 1, kOpOr);
  EXPECT_EQ(frame, std::vector<std::int8_t>(65536, 4));
  EXPECT_EQ(GetPixel(0, 200), 0);
  EXPECT_EQ(GetPixel(319, 199), 4);
}

TEST_F(SpriteTest, BoxesAndFilledBoxes) {
  struct Rect {
    int x1, y1, x2, y2;
  };
  struct Case {
    const char* name;
    bool filled;
    Rect box;
    int colour;
    std::vector<Rect> painted;
  };
  const std::vector<Case> cases = {
      {"filled 3 x 3", true, {2, 3, 4, 5}, 7, {{2, 3, 4, 5}}},
      {"filled, low byte of the colour", true, {0, 0, 1, 0}, 0x1FF, {{0, 0, 1, 0}}},
      {"filled with x2 < x1 draws nothing", true, {5, 3, 4, 5}, 7, {}},
      {"filled with y2 < y1 draws nothing", true, {2, 5, 4, 4}, 7, {}},
      {"outline", false, {10, 20, 14, 23}, 9, {{10, 20, 14, 20}, {10, 23, 14, 23}, {10, 20, 10, 23}, {14, 20, 14, 23}}},
      {"outline of one pixel", false, {8, 8, 8, 8}, 9, {{8, 8, 8, 8}}},
      {"outline with x2 < x1 draws only the sides", false, {10, 5, 8, 7}, 9, {{10, 5, 10, 7}, {8, 5, 8, 7}}},
      {"outline with y2 < y1 draws top and bottom", false, {3, 6, 5, 4}, 9, {{3, 6, 5, 6}, {3, 4, 5, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int8_t> frame(kFrameBytes, 0);
    SetVirScreen(frame.data());
    if (c.filled) {
      DrawFillBox(c.box.x1, c.box.y1, c.box.x2, c.box.y2, c.colour);
    } else {
      DrawBox(c.box.x1, c.box.y1, c.box.x2, c.box.y2, c.colour);
    }
    std::vector<std::int8_t> expected(kFrameBytes, 0);
    for (const Rect& p : c.painted) {
      for (int y = p.y1; y <= p.y2; ++y) {
        for (int x = p.x1; x <= p.x2; ++x) expected[xy(x, y)] = static_cast<std::int8_t>(c.colour);
      }
    }
    EXPECT_EQ(frame, expected);
  }
}

}  // namespace
