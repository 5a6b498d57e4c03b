#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "screen.h"
#include "vkspr.h"

namespace {

constexpr std::uint8_t kBackground = 0x55;

// A frame of its own as the drawing target, with a guard region behind it
// that no blit may touch.
struct Frame {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x10000 + 1024, kBackground);
  Frame() { SetVirScreen(reinterpret_cast<std::int8_t*>(bytes.data())); }
  ~Frame() { SetVirScreen(nullptr); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Every byte that differs from the background: offset -> value.
  std::map<int, int> Changes() const {
    std::map<int, int> changes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != kBackground) changes[static_cast<int>(i)] = bytes[i];
    }
    return changes;
  }
};

using Blit = std::function<void(const BITMAP*, const BMPOUTINFO*)>;

Blit Mono(void (*routine)(const BITMAP*, const BMPOUTINFO*, std::uint8_t), std::uint8_t colour) {
  return [=](const BITMAP* b, const BMPOUTINFO* p) { routine(b, p, colour); };
}

// Pixels 1, 2, ... 80, 1, 2, ...: never 0 and never the background.
int CountingValue(int i) { return 1 + i % 80; }

std::vector<std::uint8_t> Counting(int n) {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(CountingValue(i)));
  return v;
}

std::map<int, int> CountingAt(int first, int n) {
  std::map<int, int> m;
  for (int i = 0; i < n; ++i) m[first + i] = CountingValue(i);
  return m;
}

TEST(Vkspr, Blits) {
  struct Case {
    const char* name;
    Blit blit;
    std::uint16_t width, height;
    std::vector<std::uint8_t> pixels;
    BMPOUTINFO at;
    std::map<int, int> changes;
  };
  const Case cases[] = {
      {"VgaBitmap 2 x 2 at (10, 5)", VgaBitmap, 2, 2, {1, 2, 3, 4}, {10, 5},
       {{1610, 1}, {1611, 2}, {1930, 3}, {1931, 4}}},
      {"VgaC_Bitmap leaves out 0", VgaC_Bitmap, 2, 2, {1, 0, 3, 4}, {10, 5}, {{1610, 1}, {1930, 3}, {1931, 4}}},
      {"VgaBitmap of 330 pixels goes on in the next row", VgaBitmap, 330, 1, Counting(330), {0, 0},
       CountingAt(0, 330)},
      {"VgaBitmap leaves out what lies past the frame", VgaBitmap, 2, 2, {1, 2, 3, 4}, {318, 199},
       {{63998, 1}, {63999, 2}}},
      {"VgaBitmap's offset wraps at 65536", VgaBitmap, 1, 1, {9}, {256, 204}, {{0, 9}}},
      {"VgaBitmapBounds at (-1, 199)", VgaBitmapBounds, 2, 2, {1, 2, 3, 4}, {-1, 199}, {{63680, 2}}},
      {"VgaC_BitmapBounds at (-1, 199)", VgaC_BitmapBounds, 2, 2, {1, 2, 3, 4}, {-1, 199}, {{63680, 2}}},
      {"VgaC_BitmapBounds leaves out 0", VgaC_BitmapBounds, 2, 2, {1, 0, 3, 4}, {-1, 199}, {}},
      {"VgaBitmapBounds 4 x 4 at (318, -2)", VgaBitmapBounds, 4, 4, Counting(16), {318, -2},
       {{318, 9}, {319, 10}, {638, 13}, {639, 14}}},
      {"VgaBitmapBounds wholly outside", VgaBitmapBounds, 2, 2, {1, 2, 3, 4}, {320, 0}, {}},
      {"VgaBitmapBounds wholly above", VgaBitmapBounds, 2, 2, {1, 2, 3, 4}, {0, -2}, {}},
      {"MonoBitmap 0xA0 in colour 7", Mono(MonoBitmap, 7), 1, 1, {0xA0}, {0, 0}, {{0, 7}, {2, 7}}},
      {"MonoBitmapOr", Mono(MonoBitmapOr, 0x0F), 1, 1, {0xA0}, {0, 0}, {{0, 0x5F}, {2, 0x5F}}},
      {"MonoBitmapXor", Mono(MonoBitmapXor, 0xFF), 1, 1, {0xA0}, {0, 0}, {{0, 0xAA}, {2, 0xAA}}},
      {"MonoBitmapAnd", Mono(MonoBitmapAnd, 0x0F), 1, 1, {0xA0}, {0, 0}, {{0, 0x05}, {2, 0x05}}},
      {"MonoBitmapAnd with 255 changes nothing", Mono(MonoBitmapAnd, 255), 1, 1, {0xFF}, {0, 0}, {}},
      {"MonoBitmapOr with 0 changes nothing", Mono(MonoBitmapOr, 0), 1, 1, {0xFF}, {0, 0}, {}},
      {"MonoBitmap rows are 8 pixels a byte, 320 apart", Mono(MonoBitmap, 1), 2, 2, {0x80, 0x01, 0x01, 0x80},
       {316, 0}, {{316, 1}, {331, 1}, {643, 1}, {644, 1}}},
      {"MonoBitmap leaves out what lies past the frame", Mono(MonoBitmap, 1), 1, 1, {0xFF}, {316, 199},
       {{63996, 1}, {63997, 1}, {63998, 1}, {63999, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    std::vector<std::uint8_t> pixels = c.pixels;
    const BITMAP bitmap{c.width, c.height, pixels.data()};
    c.blit(&bitmap, &c.at);
    EXPECT_EQ(frame.Changes(), c.changes);
    EXPECT_EQ(pixels, c.pixels);
  }
}

TEST(Vkspr, EmptyBitmapsDrawNothing) {
  const std::pair<const char*, Blit> blits[] = {
      {"VgaBitmap", VgaBitmap},
      {"VgaC_Bitmap", VgaC_Bitmap},
      {"VgaBitmapBounds", VgaBitmapBounds},
      {"VgaC_BitmapBounds", VgaC_BitmapBounds},
      {"MonoBitmap", Mono(MonoBitmap, 1)},
      {"MonoBitmapOr", Mono(MonoBitmapOr, 1)},
      {"MonoBitmapXor", Mono(MonoBitmapXor, 1)},
      {"MonoBitmapAnd", Mono(MonoBitmapAnd, 0)},
  };
  std::vector<std::uint8_t> pixels(8, 0xFF);
  for (const auto& [name, blit] : blits) {
    for (const auto& [w, h] : {std::pair<std::uint16_t, std::uint16_t>{0, 4}, {4, 0}}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(w) + " x " + std::to_string(h));
      Frame frame;
      const BITMAP bitmap{w, h, pixels.data()};
      const BMPOUTINFO at{10, 10};
      blit(&bitmap, &at);
      EXPECT_TRUE(frame.Changes().empty());
    }
  }
}

TEST(Vkspr, MonoBitmapXorTwiceRestoresTheFrame) {
  Frame frame;
  for (std::size_t i = 0; i < 64000; ++i) frame.bytes[i] = static_cast<std::uint8_t>(i * 31);
  const std::vector<std::uint8_t> before = frame.bytes;
  std::vector<std::uint8_t> bits = {0xA5, 0x3C, 0xFF, 0x01, 0x80, 0x00};
  const BITMAP bitmap{3, 2, bits.data()};
  const BMPOUTINFO at{100, 50};
  MonoBitmapXor(&bitmap, &at, 0x6B);
  EXPECT_NE(frame.bytes, before);
  MonoBitmapXor(&bitmap, &at, 0x6B);
  EXPECT_EQ(frame.bytes, before);
}

}  // namespace
