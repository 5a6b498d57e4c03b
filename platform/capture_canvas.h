// The capture's canvas: every picture goes on one of 720 x 400, the text
// screen's own size, so that a run that changes modes stays one stream: the
// text screen as it is, the graphics screen doubled both ways (640 x 400) in
// the middle, black at either side. Its pixels are 5:6, the graphics
// screen's on a 4:3 monitor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

constexpr int kCaptureWidth = 720;
constexpr int kCaptureHeight = 400;

// A picture as the machine showed it: 0x00RRGGBB, row by row.
struct CapturePicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Where a picture of the machine's lies on the canvas: the largest whole
// factor it fits by (the same across and down), centred.
struct CanvasPlace {
  int x = 0, y = 0, factor = 0;  // factor 0: it does not fit and stays black
};
CanvasPlace canvas_place(int width, int height);
// The picture drawn on the canvas (kCaptureWidth x kCaptureHeight, its row
// `stride` words apart), nearest neighbour, black around it.
void lay_out(const CapturePicture& picture, std::uint32_t* canvas, std::ptrdiff_t stride);

// The frames' time base: one VGA frame, 800 x 449 dots of the 25.175 MHz
// clock, is exactly 1796/125875 s.
constexpr int kFrameTicksNum = 1796;
constexpr int kFrameTicksDen = 125875;

}  // namespace pc
