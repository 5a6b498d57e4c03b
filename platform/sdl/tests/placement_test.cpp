#include "platform/sdl/placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace pc {

// Readable failures.
std::ostream& operator<<(std::ostream& out, Size s) { return out << s.width << " x " << s.height; }
std::ostream& operator<<(std::ostream& out, Rect r) { return out << r.w << " x " << r.h << " at " << r.x << "," << r.y; }
std::ostream& operator<<(std::ostream& out, Point p) { return out << p.x << "," << p.y; }

}  // namespace pc

namespace {

using pc::Point;
using pc::Rect;
using pc::Size;

// Each row: a picture in an output (the window at a scale, or a screen),
// where it stands and by which whole factors the scaler makes it, and where
// a point of the window falls in the mouse driver's units.
struct Case {
  const char* name;
  Size source;
  int scale;    // the window at this scale setting; 0: a screen or a resized window
  int density;  // output pixels a window point
  Size output;
  bool integer_scaling;
  Rect rect;
  Size factors;
  Point at;  // in window points
  Point driver;
};

const Case kCases[] = {
    // 960 x 720 is 4:3 already; 720 / 200 rounds the rows' factor up to 4.
    {"GraphicsInTheDefaultWindow", {320, 200}, 3, 1, {960, 720}, false, {0, 0, 960, 720}, {3, 4}, {480, 360}, {320, 100}},
    {"TextInTheDefaultWindow", {720, 400}, 3, 1, {960, 720}, false, {0, 0, 960, 720}, {2, 2}, {240, 180}, {160, 50}},
    // 1080 * 4 / 3 = 1440 wide, 240 of black each side; a point on the bar
    // is held to the picture's edge.
    {"WideScreenBarsAtTheSides", {320, 200}, 0, 1, {1920, 1080}, false, {240, 0, 1440, 1080}, {5, 6}, {100, 540}, {0, 100}},
    // 800 * 3 / 4 = 600 high, 200 of black above and below.
    {"TallWindowBarsAboveAndBelow", {320, 200}, 0, 1, {800, 1000}, false, {0, 200, 800, 600}, {3, 3}, {799, 999}, {639, 199}},
    // A window point is two output pixels each way.
    {"HighDensityScreen", {320, 200}, 2, 2, {1280, 960}, false, {0, 0, 1280, 960}, {4, 5}, {320, 240}, {320, 100}},
    // 320 x 5 by 200 x 6 is exactly 4:3.
    {"IntegerExactFourThirds", {320, 200}, 5, 1, {1600, 1200}, true, {0, 0, 1600, 1200}, {5, 6}, {800, 600}, {320, 100}},
    // 4 by 5 (1280 x 1000) is 4 % off 4:3 and the largest that fits.
    {"IntegerUnequalFactors", {320, 200}, 0, 1, {1280, 1024}, true, {0, 12, 1280, 1000}, {4, 5}, {640, 512}, {320, 100}},
    // 3 by 4 (960 x 800) is 10 % off 4:3, and still taken.
    {"IntegerTenPercentOff", {320, 200}, 0, 1, {960, 800}, true, {0, 0, 960, 800}, {3, 4}, {480, 400}, {320, 100}},
    // Up to 3 by 3 no pair comes within 15 % of 4:3: equal factors, 3.
    {"IntegerNoneNearFourThirds", {320, 200}, 3, 1, {960, 720}, true, {0, 60, 960, 600}, {3, 3}, {959, 659}, {639, 199}},
    // 720 x 400 is 35 % wide of 4:3 at equal factors, and 1 by 2 too tall.
    {"IntegerTextEqualFactors", {720, 400}, 0, 1, {1920, 1080}, true, {240, 140, 1440, 800}, {2, 2}, {960, 540}, {320, 100}},
};

TEST(Placement, PictureAndMouseInEachOutput) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Size window{c.output.width / c.density, c.output.height / c.density};
    if (c.scale > 0) {
      EXPECT_EQ(pc::window_size(c.scale), window);
    }
    const Rect rect = pc::picture_rect(c.source, c.output, c.integer_scaling);
    EXPECT_EQ(rect, c.rect);
    EXPECT_EQ(pc::scale_factors(c.source, rect, c.integer_scaling), c.factors);
    EXPECT_EQ(pc::driver_point(c.at, window, c.output, rect), c.driver);
    // Before the first picture the mouse has nowhere to point.
    EXPECT_EQ(pc::driver_point(c.at, window, c.output, Rect{}), std::nullopt);
  }
}

}  // namespace
