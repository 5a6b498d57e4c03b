/*
 * Scales a picture by a whole factor into the middle of a fixed canvas. Each row's 720 words are
 * written, black or picture, so the target needs no clearing first.
 */
#include "capture_canvas.h"

#include <algorithm>

namespace pc {

CanvasPlace canvas_place(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  // 320 x 200 gives min(2, 2) = 2 and so lies at x 40, y 0; a picture wider than 720 or taller
  // than 400 divides to 0.
  const int factor = std::min(kCaptureWidth / width, kCaptureHeight / height);
  if (factor < 1) return {};
  return {(kCaptureWidth - width * factor) / 2, (kCaptureHeight - height * factor) / 2, factor};
}

void lay_out(const CapturePicture& picture, std::uint32_t* canvas, std::ptrdiff_t stride) {
  const CanvasPlace place = canvas_place(picture.width, picture.height);
  const bool whole = picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height;
  for (int y = 0; y < kCaptureHeight; ++y) {
    std::uint32_t* row = canvas + y * stride;
    const int source_y = place.factor > 0 ? (y - place.y) / place.factor : -1;
    // The division above rounds toward zero, so at factor 2 the row just above the picture would
    // also give source row 0; y < place.y keeps it black.
    if (!whole || place.factor == 0 || y < place.y || source_y >= picture.height) {
      std::fill(row, row + kCaptureWidth, 0u);
      continue;
    }
    std::fill(row, row + place.x, 0u);
    const std::uint32_t* from = picture.pixels.data() + static_cast<std::ptrdiff_t>(source_y) * picture.width;
    std::uint32_t* out = row + place.x;
    if (place.factor == 1) {
      std::copy(from, from + picture.width, out);
      out += picture.width;
    } else {
      for (int x = 0; x < picture.width; ++x) out = std::fill_n(out, place.factor, from[x]);
    }
    std::fill(out, row + kCaptureWidth, 0u);
  }
}

}  // namespace pc
