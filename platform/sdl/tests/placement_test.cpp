#include "platform/sdl/placement.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/sdl/scaler.h"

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
  bool whole;  // made by the factors alone, never filtered
  Point at;    // in window points
  Point driver;
};

const Case kCases[] = {
    // 960 x 720 is 4:3 already; 720 / 200 rounds the rows' factor up to 4.
    {"GraphicsInTheDefaultWindow", {320, 200}, 3, 1, {960, 720}, false, {0, 0, 960, 720}, {3, 4}, false, {480, 360},
     {320, 100}},
    {"TextInTheDefaultWindow", {720, 400}, 3, 1, {960, 720}, false, {0, 0, 960, 720}, {2, 2}, false, {240, 180},
     {160, 50}},
    // 1080 * 4 / 3 = 1440 wide, 240 of black each side; a point on the bar
    // is held to the picture's edge.
    {"WideScreenBarsAtTheSides", {320, 200}, 0, 1, {1920, 1080}, false, {240, 0, 1440, 1080}, {5, 6}, false,
     {100, 540}, {0, 100}},
    // 800 * 3 / 4 = 600 high, 200 of black above and below.
    {"TallWindowBarsAboveAndBelow", {320, 200}, 0, 1, {800, 1000}, false, {0, 200, 800, 600}, {3, 3}, false,
     {799, 999}, {639, 199}},
    // A window point is two output pixels each way.
    {"HighDensityScreen", {320, 200}, 2, 2, {1280, 960}, false, {0, 0, 1280, 960}, {4, 5}, false, {320, 240},
     {320, 100}},
    // 320 x 5 by 200 x 6 is exactly 4:3.
    {"IntegerExactFourThirds", {320, 200}, 5, 1, {1600, 1200}, true, {0, 0, 1600, 1200}, {5, 6}, true, {800, 600},
     {320, 100}},
    // 4 by 5 (1280 x 1000) is 4 % off 4:3 and the largest that fits.
    {"IntegerUnequalFactors", {320, 200}, 0, 1, {1280, 1024}, true, {0, 12, 1280, 1000}, {4, 5}, true, {640, 512},
     {320, 100}},
    // 3 by 4 (960 x 800) is 10 % off 4:3, and still taken.
    {"IntegerTenPercentOff", {320, 200}, 0, 1, {960, 800}, true, {0, 0, 960, 800}, {3, 4}, true, {480, 400},
     {320, 100}},
    // Up to 3 by 3 no pair comes within 15 % of 4:3: equal factors, 3.
    {"IntegerNoneNearFourThirds", {320, 200}, 3, 1, {960, 720}, true, {0, 60, 960, 600}, {3, 3}, true, {959, 659},
     {639, 199}},
    // 720 x 400 is 35 % wide of 4:3 at equal factors, and 1 by 2 too tall.
    {"IntegerTextEqualFactors", {720, 400}, 0, 1, {1920, 1080}, true, {240, 140, 1440, 800}, {2, 2}, true,
     {960, 540}, {320, 100}},
    // Integer scaling at every scale setting (3 and 5 above). The graphics
    // screen: 1 by 1 and 2 by 2 are 20 % off 4:3, nothing nearer fits; at 4,
    // 4 by 4 is 20 % off and 3 by 4 the largest within 15 %; at 6, 6 by 7 is
    // 3 % off.
    {"IntegerGraphicsAtScale1", {320, 200}, 1, 1, {320, 240}, true, {0, 20, 320, 200}, {1, 1}, true, {160, 120},
     {320, 100}},
    {"IntegerGraphicsAtScale2", {320, 200}, 2, 1, {640, 480}, true, {0, 40, 640, 400}, {2, 2}, true, {0, 0}, {0, 0}},
    {"IntegerGraphicsAtScale4", {320, 200}, 4, 1, {1280, 960}, true, {160, 80, 960, 800}, {3, 4}, true, {640, 480},
     {320, 100}},
    {"IntegerGraphicsAtScale6", {320, 200}, 6, 1, {1920, 1440}, true, {0, 20, 1920, 1400}, {6, 7}, true,
     {1919, 1439}, {639, 199}},
    // The text screen does not fit 320 x 240 or 640 x 480 at all: made
    // smaller, as without integer scaling, over all of the 4:3 window. At 3
    // and 4 equal factors (1 by 2 is too tall); at 5 and 6, 2 by 3 is 10 %
    // off 4:3.
    {"IntegerTextAtScale1", {720, 400}, 1, 1, {320, 240}, true, {0, 0, 320, 240}, {1, 1}, false, {160, 120},
     {320, 100}},
    {"IntegerTextAtScale2", {720, 400}, 2, 1, {640, 480}, true, {0, 0, 640, 480}, {1, 2}, false, {639, 479},
     {639, 199}},
    {"IntegerTextAtScale3", {720, 400}, 3, 1, {960, 720}, true, {120, 160, 720, 400}, {1, 1}, true, {480, 360},
     {320, 100}},
    {"IntegerTextAtScale4", {720, 400}, 4, 1, {1280, 960}, true, {280, 280, 720, 400}, {1, 1}, true, {640, 480},
     {320, 100}},
    {"IntegerTextAtScale5", {720, 400}, 5, 1, {1600, 1200}, true, {80, 0, 1440, 1200}, {2, 3}, true, {800, 600},
     {320, 100}},
    {"IntegerTextAtScale6", {720, 400}, 6, 1, {1920, 1440}, true, {240, 120, 1440, 1200}, {2, 3}, true, {960, 720},
     {320, 100}},
    // The picture exactly as large as the window: 1 by 1, unfiltered.
    {"IntegerGraphicsExactlyItsSize", {320, 200}, 0, 1, {320, 200}, true, {0, 0, 320, 200}, {1, 1}, true, {319, 199},
     {638, 199}},
    // Windows shrunk below the picture: the 4:3 rectangle, filtered down.
    // 200 x 100 holds 133 x 100; a point in the middle lies a little right
    // of the picture's, where 133 does not halve.
    {"IntegerGraphicsInAShrunkenWindow", {320, 200}, 0, 1, {200, 100}, true, {33, 0, 133, 100}, {1, 1}, false,
     {100, 50}, {322, 100}},
    // 20 narrower than the picture: 266 x 200, the rows as they are.
    {"IntegerGraphicsInAWindowNarrowerThanIt", {320, 200}, 0, 1, {300, 200}, true, {17, 0, 266, 200}, {1, 1}, false,
     {150, 100}, {320, 100}},
    // Wide enough for three times across, too low for once down.
    {"IntegerGraphicsInAWindowTooLow", {320, 200}, 0, 1, {1000, 150}, true, {400, 0, 200, 150}, {1, 1}, false,
     {500, 75}, {320, 100}},
    // 20 narrower than the text screen: 666 x 500, the rows made twice as
    // many first, so that the filtering only shrinks.
    {"IntegerTextInAShrunkenWindow", {720, 400}, 0, 1, {700, 500}, true, {17, 0, 666, 500}, {1, 2}, false, {699, 499},
     {639, 199}},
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
    // Never outside the output: the scaler draws into the window's own pixels.
    EXPECT_TRUE(rect.x >= 0 && rect.y >= 0 && rect.w > 0 && rect.h > 0 && rect.x + rect.w <= c.output.width &&
                rect.y + rect.h <= c.output.height)
        << rect << " in " << c.output;
    const bool whole = pc::whole_factors_only(c.source, rect, c.integer_scaling);
    EXPECT_EQ(whole, c.whole);
    const Size factors = pc::scale_factors(c.source, rect, c.integer_scaling);
    EXPECT_EQ(factors, c.factors);
    // The scaler, set as the presenter sets it, makes the rectangle's size.
    pc::Scaler scaler;
    scaler.configure(c.source.width, c.source.height, rect.w, rect.h, factors.width, factors.height, !whole);
    EXPECT_EQ((Size{scaler.width(), scaler.height()}), (Size{rect.w, rect.h}));
    EXPECT_EQ(pc::driver_point(c.at, window, c.output, rect), c.driver);
    // Before the first picture the mouse has nowhere to point.
    EXPECT_EQ(pc::driver_point(c.at, window, c.output, Rect{}), std::nullopt);
  }
}

// The window is never larger than the screen's usable area.
TEST(Placement, TheLargestScaleThatFitsTheScreen) {
  struct Fit {
    const char* name;
    int asked;
    Size usable;
    int scale;
  };
  const Fit cases[] = {
      {"room for it", 3, {1920, 1050}, 3},
      {"exactly its size", 4, {1280, 960}, 4},
      {"a pixel too narrow", 4, {1279, 960}, 3},
      {"a pixel too low", 4, {1280, 959}, 3},
      {"a small screen", 6, {800, 600}, 2},
      {"a panel takes the height", 3, {1366, 700}, 2},
      {"smaller than scale 1: 1 still", 2, {300, 200}, 1},
      {"nothing known of the screen", 5, {0, 0}, 5},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pc::fitting_scale(c.asked, c.usable), c.scale);
  }
}

}  // namespace
