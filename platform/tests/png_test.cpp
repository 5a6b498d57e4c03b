#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support/png.h"

namespace {

TEST(Png, RoundTripKeepsSizeAndEveryColour) {
  // An odd width, and components that differ, so that rows and channels
  // cannot be mixed up unnoticed.
  const pc::Picture picture{3, 2, {0x123456, 0xFFFFFF, 0x000000, 0xAA5500, 0x00FF01, 0x8090A0}, {}};
  const std::string path = ::testing::TempDir() + "display_test_round_trip.png";
  ASSERT_TRUE(pc::write_png(path, picture));

  const PngFile file = ReadPngFile(path);
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.image.width, 3);
  EXPECT_EQ(file.image.height, 2);
  EXPECT_EQ(file.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));  // 8-bit RGB, no alpha
  const std::vector<std::uint8_t>& rgb = file.image.rgb;
  std::remove(path.c_str());

  ASSERT_EQ(rgb.size(), 18u);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t read = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                               static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    EXPECT_EQ(read, picture.pixels[i]) << "pixel " << i;
  }
}

TEST(Png, RefusesWhatItCannotWrite) {
  struct Case {
    const char* what;
    std::string path;
    pc::Picture picture;
  };
  const std::string dir = ::testing::TempDir();
  const Case cases[] = {
      {"missing directory", dir + "no_such_directory/x.png", {1, 1, {0}, {}}},
      {"empty picture", dir + "display_test_empty.png", {0, 0, {}, {}}},
      {"too few pixels", dir + "display_test_short.png", {2, 2, {1, 2, 3}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(pc::write_png(c.path, c.picture));
    EXPECT_FALSE(std::ifstream(c.path).good());  // and leaves no file behind
  }
}

}  // namespace
