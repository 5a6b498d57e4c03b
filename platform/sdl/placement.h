// Where the picture stands in the window, and where a point of the window
// falls on the picture: plain arithmetic on sizes, kept apart from SDL so
// that it can be checked without a display.
#pragma once

#include <optional>

namespace pc {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The window at a scale setting: the 4:3 screen, as wide as the graphics
// screen at scale 1.
Size window_size(int scale);
// The scale asked for, or the largest below it whose window fits the
// screen's usable area (at least 1); an unknown area (0 x 0) limits nothing.
int fitting_scale(int asked, Size usable);

// The largest 4:3 rectangle in the middle of the output; the rest stays black.
Rect screen_rect(Size output);

// Integer scaling: the largest picture made of whole-number factors, one per
// axis, that fits the output and stands within 15 % of 4:3; where none does,
// the largest equal factors. Centred on black. Where not even the picture
// itself fits (a small window, the text screen at scale 1), no whole factor
// does: it is made smaller as without integer scaling, the 4:3 rectangle.
Rect integer_rect(Size source, Size output);

// Where the picture of `source` stands in `output`, as the setting has it.
inline Rect picture_rect(Size source, Size output, bool integer_scaling) {
  return integer_scaling ? integer_rect(source, output) : screen_rect(output);
}

// The smallest whole-number multiple of the picture, per axis, at least as
// large as the screen rectangle, so that the final filtering only shrinks.
Size upscaled_size(Size source, Rect screen);

// Whether the picture placed at `screen` is made by whole-number factors
// alone, never filtered: with integer scaling, wherever its rectangle is
// whole multiples of the picture.
bool whole_factors_only(Size source, Rect screen, bool integer_scaling);

// The scaler's whole-number factors for the picture placed at `screen`:
// those of the rectangle itself where it is made by them alone, else of the
// upscaled size.
Size scale_factors(Size source, Rect screen, bool integer_scaling);

// A point of a window `window` points large, whose output is `output`
// pixels (they differ on a high-density screen), showing the picture at
// `shown`: in the mouse driver's 640 x 200 units, held to the picture's
// edges. Nothing while nothing is shown.
std::optional<Point> driver_point(Point window_point, Size window, Size output, Rect shown);

}  // namespace pc
