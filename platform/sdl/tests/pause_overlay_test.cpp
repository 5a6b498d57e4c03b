#include "platform/sdl/pause_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// A paused picture: the program's own at half its brightness, and PAUSED in
// white in the middle, its letters in blocks the same share of the screen
// in either mode.
TEST(PauseOverlay, DimmedWithPausedInTheMiddle) {
  struct Case {
    const char* name;
    int width, height;
    std::uint32_t colour;
    std::uint32_t dimmed;
    int left, top, block_x, block_y;  // the label's first pixel and its blocks; block_x 0: no label
  };
  const Case cases[] = {
      {"the graphics screen", 320, 200, 0xFFFFFF, 0x7F7F7F, 90, 86, 4, 4},
      {"the text screen", 720, 400, 0x808040, 0x404020, 202, 172, 9, 8},
      {"black stays black", 320, 200, 0x000000, 0x000000, 90, 86, 4, 4},
      {"too small for it: dimmed only", 20, 10, 0x224466, 0x112233, 0, 0, 0, 0},
  };
  // P, A, U, S, E and D have 15, 18, 15, 15, 18 and 18 of their 35 pixels set.
  constexpr int kLit = 15 + 18 + 15 + 15 + 18 + 18;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::Picture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.pixels.assign(static_cast<std::size_t>(c.width) * c.height, c.colour);
    std::vector<std::uint32_t> out;
    pc::paused_picture(picture, out);
    ASSERT_EQ(out.size(), picture.pixels.size());
    const auto at = [&](int x, int y) { return out[static_cast<std::size_t>(y) * c.width + x]; };
    EXPECT_EQ(at(0, 0), c.dimmed);
    EXPECT_EQ(at(c.width - 1, c.height - 1), c.dimmed);
    const long white = std::count(out.begin(), out.end(), 0xFFFFFFu);
    if (c.block_x == 0) {
      EXPECT_EQ(white, 0);
      continue;
    }
    EXPECT_EQ(white, kLit * c.block_x * c.block_y);
    // P's top left corner is lit, the pixel before it is not; the label is centred.
    EXPECT_EQ(at(c.left, c.top), 0xFFFFFFu);
    EXPECT_EQ(at(c.left - 1, c.top), c.dimmed);
    EXPECT_EQ(at(c.left, c.top - 1), c.dimmed);
    const int width = 35 * c.block_x;
    EXPECT_EQ(c.left, (c.width - width) / 2);
    EXPECT_EQ(c.top, (c.height - 7 * c.block_y) / 2);
    EXPECT_EQ(picture.pixels[0], c.colour) << "the program's picture itself unchanged";
  }
}

}  // namespace
