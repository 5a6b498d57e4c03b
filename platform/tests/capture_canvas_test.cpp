#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/capture_canvas.h"

namespace {

// The canvas of one size that both screens go on by whole steps.
TEST(Capture, EachScreenStandsOnTheCanvasByTheLargestWholeStep) {
  const struct {
    int width, height;
    pc::CanvasPlace place;
  } cases[] = {
      {720, 400, {0, 0, 1}},   // the text screen as it is
      {320, 200, {40, 0, 2}},  // the graphics screen doubled, black at either side
      {360, 200, {0, 0, 2}},
      {100, 50, {10, 25, 7}},
      {721, 400, {0, 0, 0}},  // larger than the canvas: black
      {0, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const pc::CanvasPlace place = pc::canvas_place(c.width, c.height);
    EXPECT_EQ(place.x, c.place.x);
    EXPECT_EQ(place.y, c.place.y);
    EXPECT_EQ(place.factor, c.place.factor);
  }
  // Each pixel of a picture drawn as its block, nothing outside it.
  pc::CapturePicture picture{320, 200, std::vector<std::uint32_t>(320 * 200)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint32_t>(i + 1);
  std::vector<std::uint32_t> canvas(pc::kCaptureWidth * pc::kCaptureHeight + 8, 0xFFFFFFFF);
  pc::lay_out(picture, canvas.data(), pc::kCaptureWidth + 0);
  for (const auto& [x, y, value] : std::vector<std::tuple<int, int, std::uint32_t>>{
           {0, 0, 0}, {39, 399, 0}, {40, 0, 1}, {41, 1, 1}, {42, 0, 2}, {679, 399, 64000}, {680, 0, 0}, {719, 399, 0}}) {
    EXPECT_EQ(canvas[static_cast<std::size_t>(y) * pc::kCaptureWidth + x], value) << x << ", " << y;
  }
  EXPECT_EQ(canvas.back(), 0xFFFFFFFFu) << "written past the canvas";
}

}  // namespace
