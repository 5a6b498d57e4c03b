#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support/png.h"

namespace {

TEST(Png, RoundTripKeepsSizeAndEveryColour) {
  // The machine's pictures have at most 256 colours and are written with a
  // palette; one of more (none of the machine's) as RGB.
  std::vector<std::uint32_t> many;
  for (std::uint32_t i = 0; i < 300; ++i) many.push_back(i * 0x010203u & 0xFFFFFF);
  std::vector<std::uint32_t> all256 = many;
  all256.resize(256);
  struct Case {
    const char* what;
    pc::Picture picture;
    png_uint_32 format;
  };
  // An odd width, and components that differ, so that rows and channels
  // cannot be mixed up unnoticed.
  const Case cases[] = {
      {"six colours", {3, 2, {0x123456, 0xFFFFFF, 0x000000, 0xAA5500, 0x00FF01, 0x8090A0}, {}}, PNG_FORMAT_RGB_COLORMAP},
      {"one colour", {5, 1, {0x0000AA, 0x0000AA, 0x0000AA, 0x0000AA, 0x0000AA}, {}}, PNG_FORMAT_RGB_COLORMAP},
      {"256 colours", {16, 16, all256, {}}, PNG_FORMAT_RGB_COLORMAP},
      {"300 colours", {20, 15, many, {}}, PNG_FORMAT_RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = ::testing::TempDir() + "display_test_round_trip.png";
    ASSERT_TRUE(pc::write_png(path, c.picture));
    const PngFile file = ReadPngFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(file.error, "");
    EXPECT_EQ(file.image.width, c.picture.width);
    EXPECT_EQ(file.image.height, c.picture.height);
    EXPECT_EQ(file.format, c.format);  // 8-bit, no alpha
    const std::vector<std::uint8_t>& rgb = file.image.rgb;
    ASSERT_EQ(rgb.size(), 3 * c.picture.pixels.size());
    for (std::size_t i = 0; i < c.picture.pixels.size(); ++i) {
      const std::uint32_t read = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                                 static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
      ASSERT_EQ(read, c.picture.pixels[i]) << "pixel " << i;
    }
  }
}

TEST(Png, RefusesWhatItCannotWrite) {
  struct Case {
    const char* what;
    std::string path;
    pc::Picture picture;
    int error;
  };
  const std::string dir = ::testing::TempDir();
  // A full device, through a link: the link is not the writer's to remove.
  const std::string full = dir + "png_test_full.png";
  std::remove(full.c_str());
  ASSERT_EQ(symlink("/dev/full", full.c_str()), 0);
  const Case cases[] = {
      {"missing directory", dir + "no_such_directory/x.png", {1, 1, {0}, {}}, ENOENT},
      {"empty picture", dir + "display_test_empty.png", {0, 0, {}, {}}, EINVAL},
      {"too few pixels", dir + "display_test_short.png", {2, 2, {1, 2, 3}, {}}, EINVAL},
      {"a full device", full, {1, 1, {0}, {}}, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(pc::write_png(c.path, c.picture));
    EXPECT_EQ(errno, c.error) << std::strerror(errno);
    if (c.path == full) {
      EXPECT_TRUE(std::filesystem::is_symlink(full));
    } else {
      EXPECT_FALSE(std::ifstream(c.path).good());  // and leaves no file behind
    }
  }
  std::remove(full.c_str());
}

}  // namespace
