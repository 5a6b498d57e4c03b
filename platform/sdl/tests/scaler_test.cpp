#include "platform/sdl/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

std::vector<std::uint32_t> Noise(int width, int height, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (auto& p : pixels) p = generator() & 0xFFFFFF;
  return pixels;
}

// The two steps done plainly: the picture scaled up by whole numbers, then
// each output pixel the bilinear mix, at its centre, of that large picture.
std::uint32_t Reference(const std::vector<std::uint32_t>& source, int sw, int sh, int kx, int ky, int w, int h,
                        int x, int y) {
  const auto up = [&](int ux, int uy) { return source[static_cast<std::size_t>((uy / ky) * sw + ux / kx)]; };
  const double u = std::clamp((x + 0.5) * sw * kx / w - 0.5, 0.0, sw * kx - 1.0);
  const double v = std::clamp((y + 0.5) * sh * ky / h - 0.5, 0.0, sh * ky - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, sw * kx - 1), v1 = std::min(v0 + 1, sh * ky - 1);
  const double fu = u - u0, fv = v - v0;
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const auto c = [&](int px, int py) { return (up(px, py) >> shift) & 0xFF; };
    const double value = (c(u0, v0) * (1 - fu) + c(u1, v0) * fu) * (1 - fv) + (c(u0, v1) * (1 - fu) + c(u1, v1) * fu) * fv;
    out |= static_cast<std::uint32_t>(std::lround(value)) << shift;
  }
  return out;
}

TEST(Scaler, TheLargestFourThirdsPictureOfEachMonitorPicture) {
  struct Case {
    int sw, sh, w, h, kx, ky;
  };
  // 320 x 200 into 960 x 720, full screen at 1280 x 1024 (1280 x 960), and
  // the text screen's 720 x 400 into 960 x 720.
  for (const Case c : {Case{320, 200, 960, 720, 3, 4}, Case{320, 200, 1280, 960, 4, 5}, Case{720, 400, 960, 720, 2, 2}}) {
    SCOPED_TRACE(std::to_string(c.sw) + " x " + std::to_string(c.sh) + " to " + std::to_string(c.w));
    const std::vector<std::uint32_t> source = Noise(c.sw, c.sh, 1);
    pc::Scaler scaler;
    scaler.configure(c.sw, c.sh, c.w, c.h, c.kx, c.ky, true);
    std::vector<std::uint32_t> out;
    const pc::Scaler::Rows rows = scaler.scale(source.data(), 0, c.sh, out);
    ASSERT_EQ(rows.begin, 0);
    ASSERT_EQ(rows.end, c.h);
    int worst = 0;
    for (int y = 0; y < c.h; y += 7) {
      for (int x = 0; x < c.w; x += 3) {
        const std::uint32_t want = Reference(source, c.sw, c.sh, c.kx, c.ky, c.w, c.h, x, y);
        const std::uint32_t got = out[static_cast<std::size_t>(y * c.w + x)];
        for (int shift : {16, 8, 0}) {
          worst = std::max(worst, std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF)));
        }
      }
    }
    EXPECT_LE(worst, 2) << "a component off by more than the weights' rounding";
  }
}

TEST(Scaler, IntegerScalingRepeatsEachPixelAndNothingElse) {
  const std::vector<std::uint32_t> source = Noise(320, 200, 2);
  pc::Scaler scaler;
  scaler.configure(320, 200, 0, 0, 5, 6, false);
  ASSERT_EQ(scaler.width(), 1600);
  ASSERT_EQ(scaler.height(), 1200);
  std::vector<std::uint32_t> out;
  scaler.scale(source.data(), 0, 200, out);
  for (int y = 0; y < 1200; y += 5) {
    for (int x = 0; x < 1600; x += 3) {
      ASSERT_EQ(out[static_cast<std::size_t>(y * 1600 + x)], source[static_cast<std::size_t>((y / 6) * 320 + x / 5)]);
    }
  }
}

TEST(Scaler, ChangedRowsRemakeExactlyWhatTheyReach) {
  std::vector<std::uint32_t> source = Noise(320, 200, 3);
  pc::Scaler scaler;
  scaler.configure(320, 200, 960, 720, 3, 4, true);
  std::vector<std::uint32_t> out;
  scaler.scale(source.data(), 0, 200, out);
  // The player moves: nine rows change.
  for (int y = 100; y < 109; ++y) {
    for (int x = 0; x < 320; ++x) source[static_cast<std::size_t>(y * 320 + x)] ^= 0x123456;
  }
  const pc::Scaler::Rows rows = scaler.scale(source.data(), 100, 109, out);
  EXPECT_LT(rows.end - rows.begin, 50) << "only the rows near the change";
  std::vector<std::uint32_t> whole;
  scaler.scale(source.data(), 0, 200, whole);
  EXPECT_TRUE(out == whole) << "the partly remade picture is the picture";
}

// Someone else's pixels: the picture where it lies wholly inside them, and
// where it would not, nothing written at all (a place worked out wrong once
// had it write before the window's surface).
TEST(Scaler, WritesOnlyInsideTheTargetsPixels) {
  struct Case {
    const char* name;
    int left, top, width, height;
    std::size_t pitch;
    bool made;
  };
  const Case cases[] = {
      {"InTheMiddle", 40, 50, 400, 300, 400, true},
      {"FillingItExactly", 0, 0, 320, 200, 320, true},
      {"RowsLongerThanTheTarget", 0, 0, 320, 200, 336, true},
      {"LeftOfIt", -60, 50, 400, 300, 400, false},
      {"AboveIt", 40, -50, 400, 300, 400, false},
      {"PastItsRightEdge", 81, 50, 400, 300, 400, false},
      {"PastItsBottom", 40, 101, 400, 300, 400, false},
      {"LargerThanItAll", 0, 0, 200, 100, 200, false},
      {"RowsShorterThanItsWidth", 0, 0, 400, 300, 300, false},
  };
  const std::vector<std::uint32_t> source = Noise(320, 200, 4);
  pc::Scaler scaler;
  scaler.configure(320, 200, 320, 200, 1, 1, false);
  constexpr std::uint32_t kUntouched = 0xAB000000;  // no colour the scaler makes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> pixels(c.pitch * static_cast<std::size_t>(c.height) + 1000, kUntouched);
    const pc::Scaler::Rows rows =
        scaler.scale(source.data(), 0, 200, {pixels.data(), c.pitch, c.width, c.height}, c.left, c.top);
    EXPECT_EQ(rows.begin, 0);
    EXPECT_EQ(rows.end, c.made ? 200 : 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const auto x = static_cast<int>(i % c.pitch) - c.left, y = static_cast<int>(i / c.pitch) - c.top;
      const bool inside = c.made && x >= 0 && x < 320 && y >= 0 && y < 200;
      const std::uint32_t want = inside ? source[static_cast<std::size_t>(y * 320 + x)] : kUntouched;
      ASSERT_EQ(pixels[i], want) << "at " << i % c.pitch << "," << i / c.pitch;
    }
  }
}

}  // namespace
