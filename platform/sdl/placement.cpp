#include "platform/sdl/placement.h"

#include <algorithm>
#include <cmath>

namespace pc {

Size window_size(int scale) { return Size{scale * 320, scale * 240}; }

int fitting_scale(int asked, Size usable) {
  if (usable.width <= 0 || usable.height <= 0) return asked;
  int scale = asked;
  while (scale > 1 && (window_size(scale).width > usable.width || window_size(scale).height > usable.height)) --scale;
  return scale;
}

Rect screen_rect(Size output) {
  int width = output.width;
  int height = output.height;
  if (width * 3 > height * 4) {
    width = height * 4 / 3;
  } else {
    height = width * 3 / 4;
  }
  return Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

// 320 x 200 by 5 and 6 is exactly 4:3 at 1600 x 1200.
Rect integer_rect(Size source, Size output) {
  constexpr double kAspect = 4.0 / 3.0;
  constexpr double kTolerance = 0.15;
  const int most_x = output.width / source.width;
  const int most_y = output.height / source.height;
  if (most_x < 1 || most_y < 1) return screen_rect(output);
  int best_x = 0, best_y = 0;
  long best_area = -1;
  double best_error = 0;
  for (int sx = 1; sx <= most_x; ++sx) {
    for (int sy = 1; sy <= most_y; ++sy) {
      const double aspect = static_cast<double>(sx * source.width) / (sy * source.height);
      const double error = std::abs(aspect / kAspect - 1.0);
      if (error > kTolerance) continue;
      const long area = static_cast<long>(sx * source.width) * (sy * source.height);
      if (area > best_area || (area == best_area && error < best_error)) {
        best_x = sx, best_y = sy, best_area = area, best_error = error;
      }
    }
  }
  if (best_area < 0) best_x = best_y = std::min(most_x, most_y);
  const int width = source.width * best_x;
  const int height = source.height * best_y;
  return Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

Size upscaled_size(Size source, Rect screen) {
  const auto factor = [](int target, int length) { return std::max(1, (target + length - 1) / length); };
  return Size{source.width * factor(screen.w, source.width), source.height * factor(screen.h, source.height)};
}

bool whole_factors_only(Size source, Rect screen, bool integer_scaling) {
  return integer_scaling && screen.w >= source.width && screen.h >= source.height && screen.w % source.width == 0 &&
         screen.h % source.height == 0;
}

Size scale_factors(Size source, Rect screen, bool integer_scaling) {
  const Size up =
      whole_factors_only(source, screen, integer_scaling) ? Size{screen.w, screen.h} : upscaled_size(source, screen);
  return Size{up.width / source.width, up.height / source.height};
}

std::optional<Point> driver_point(Point window_point, Size window, Size output, Rect shown) {
  if (shown.w <= 0 || shown.h <= 0 || window.width <= 0 || window.height <= 0) return std::nullopt;
  const int px = window_point.x * output.width / window.width;
  const int py = window_point.y * output.height / window.height;
  return Point{std::clamp((px - shown.x) * 640 / shown.w, 0, 639), std::clamp((py - shown.y) * 200 / shown.h, 0, 199)};
}

}  // namespace pc
