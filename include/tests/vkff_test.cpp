#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "temp_dir.h"
#include "vkff.h"

namespace {

struct Loaded {
  std::uint8_t pal_code = 99, info_code = 99, data_code = 99;
  PaletteBlock pal{};
  BITMAP info{0, 0, nullptr};
  std::vector<std::uint8_t> pixels;
};

// All three routines on one file, the buffer sized as LoadBMPInfo says and
// filled beforehand, so that bytes nobody wrote show up.
Loaded LoadAll(const std::string& path) {
  Loaded l;
  l.pal.fill({0xCC, 0xCC, 0xCC});
  l.pal_code = LoadBMPPal(path.c_str(), l.pal.data());
  l.info_code = LoadBMPInfo(path.c_str(), &l.info);
  l.pixels.assign(std::size_t{l.info.Width} * l.info.Height, 0xCC);
  BITMAP data{0, 0, l.pixels.data()};
  l.data_code = LoadBMPData(path.c_str(), &data);
  return l;
}

Loaded LoadFixture(const BmpFixture& pic) {
  TempDir dir;
  WriteBytes(dir / "PIC.BMP", BmpBytes(pic));
  return LoadAll(dir / "PIC.BMP");
}

BmpFixture Picture(std::int32_t width, std::int32_t height) { return CountingPicture(width, height); }

BmpFixture With(BmpFixture s, const std::function<void(BmpFixture&)>& change) {
  change(s);
  return s;
}

TEST(Vkff, ResultCodes) {
  struct Case {
    const char* name;
    BmpFixture pic;
    std::uint8_t pal, info, data;
  };
  const Case cases[] = {
      {"a plain picture", Picture(4, 3), 0, 0, 0},
      {"not BM", With(Picture(4, 3), [](BmpFixture& s) { s.signature = {'B', 'A'}; }), 2, 2, 2},
      {"24 bits", With(Picture(4, 3), [](BmpFixture& s) { s.bit_count = 24; }), 3, 3, 3},
      {"4 bits", With(Picture(4, 3), [](BmpFixture& s) { s.bit_count = 4; }), 3, 3, 3},
      {"run-length compressed", With(Picture(4, 3), [](BmpFixture& s) { s.compression = 1; }), 3, 3, 3},
      {"width 999", Picture(999, 2), 0, 0, 0},
      {"width 1000", Picture(1000, 2), 0, 0, 3},
      {"a 12-byte header", With(Picture(4, 3), [](BmpFixture& s) { s.info_size = 12; }), 3, 3, 3},
      {"a 124-byte header", With(Picture(4, 3), [](BmpFixture& s) { s.info_size = 124; }), 0, 0, 0},
      {"a header of 65535 bytes", With(Picture(4, 3), [](BmpFixture& s) { s.info_size = 65535; }), 0, 0, 3},
      {"top row first (negative height)", Picture(4, -3), 3, 3, 3},
      {"height 32767", Picture(1, 32767), 0, 0, 0},
      {"height 32768", Picture(1, 32768), 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded l = LoadFixture(c.pic);
    EXPECT_EQ(l.pal_code, c.pal);
    EXPECT_EQ(l.info_code, c.info);
    EXPECT_EQ(l.data_code, c.data);
  }
}

TEST(Vkff, FilesThatAreNotPictures) {
  TempDir dir;
  WriteBytes(dir / "EMPTY.BMP", {});
  WriteBytes(dir / "TEXT.BMP", std::vector<std::uint8_t>(14, 'x'));
  struct Case {
    std::string path;
    std::uint8_t code;
  };
  const Case cases[] = {
      {dir / "MISSING.BMP", 1},
      {dir / "EMPTY.BMP", 2},  // the missing bytes read as 0, not "BM"
      {dir / "TEXT.BMP", 2},
      {dir.path(), 2},  // a directory opens but does not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Loaded l = LoadAll(c.path);
    EXPECT_EQ(l.pal_code, c.code);
    EXPECT_EQ(l.info_code, c.code);
    EXPECT_EQ(l.data_code, c.code);
  }
}

TEST(Vkff, RowsArriveTopRowFirstWithoutTheirPadding) {
  for (const std::int32_t width : {1, 2, 3, 4, 5, 999}) {
    for (const std::int32_t height : {1, 3}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      const BmpFixture pic = Picture(width, height);
      const Loaded l = LoadFixture(pic);
      ASSERT_EQ(l.data_code, 0);
      EXPECT_EQ(l.info.Width, width);
      EXPECT_EQ(l.info.Height, height);
      EXPECT_EQ(l.pixels, pic.pixels);
    }
  }
}

TEST(Vkff, TwoByTwoStoredBottomUp) {
  TempDir dir;
  BmpFixture pic = Picture(2, 2);
  pic.pixels = {3, 4, 1, 2};
  const std::vector<std::uint8_t> bytes = BmpBytes(pic);
  // As stored: the bottom row (1, 2) first, each row padded to 4 bytes.
  const std::vector<std::uint8_t> stored(bytes.end() - 8, bytes.end());
  ASSERT_EQ(stored, (std::vector<std::uint8_t>{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE}));
  WriteBytes(dir / "PIC.BMP", bytes);
  EXPECT_EQ(LoadAll(dir / "PIC.BMP").pixels, (std::vector<std::uint8_t>{3, 4, 1, 2}));
}

TEST(Vkff, ColourTableEntriesBecomeRedGreenBlue) {
  BmpFixture pic = Picture(2, 2);
  pic.colours[5] = {30, 20, 10};  // written as blue 10, green 20, red 30, reserved 0
  const std::vector<std::uint8_t> bytes = BmpBytes(pic);
  ASSERT_EQ(bytes[54 + 5 * 4], 10);
  ASSERT_EQ(bytes[54 + 5 * 4 + 2], 30);
  const Loaded l = LoadFixture(pic);
  EXPECT_EQ(l.pal[5].Red, 30);
  EXPECT_EQ(l.pal[5].Green, 20);
  EXPECT_EQ(l.pal[5].Blue, 10);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.pal[i].Red, pic.colours[i][0]);
    EXPECT_EQ(l.pal[i].Green, pic.colours[i][1]);
    EXPECT_EQ(l.pal[i].Blue, pic.colours[i][2]);
  }
}

TEST(Vkff, TheTableFollowsAHeaderOfAnySize) {
  for (const std::uint32_t info_size : {40u, 108u, 124u}) {
    SCOPED_TRACE(info_size);
    BmpFixture pic = Picture(3, 2);
    pic.info_size = info_size;
    const Loaded l = LoadFixture(pic);
    ASSERT_EQ(l.pal_code, 0);
    EXPECT_EQ(l.pal[1].Red, pic.colours[1][0]);
    EXPECT_EQ(l.pal[255].Blue, pic.colours[255][2]);
    EXPECT_EQ(l.pixels, pic.pixels);
  }
}

TEST(Vkff, AShortTableIsFilledFromTheBytesBehindIt) {
  BmpFixture pic = Picture(8, 4);
  pic.colours = DistinctColours(16);
  const std::vector<std::uint8_t> bytes = BmpBytes(pic);
  const Loaded l = LoadFixture(pic);
  ASSERT_EQ(l.pal_code, 0);
  EXPECT_EQ(l.pal[15].Red, pic.colours[15][0]);
  // Entry 16 is the first four pixel bytes read as blue, green, red, reserved.
  const std::size_t behind = 54 + 16 * 4;
  EXPECT_EQ(l.pal[16].Blue, bytes[behind]);
  EXPECT_EQ(l.pal[16].Green, bytes[behind + 1]);
  EXPECT_EQ(l.pal[16].Red, bytes[behind + 2]);
  // Past the end of the file the entries read as black.
  EXPECT_EQ(l.pal[255].Red, 0);
  EXPECT_EQ(l.pixels, pic.pixels);
}

TEST(Vkff, PixelOffsetIsHonoured) {
  BmpFixture pic = Picture(5, 3);
  pic.gap = 300;
  const Loaded l = LoadFixture(pic);
  ASSERT_EQ(l.data_code, 0);
  EXPECT_EQ(l.pixels, pic.pixels);
}

TEST(Vkff, AFileThatEndsEarlyGivesZeros) {
  TempDir dir;
  const BmpFixture pic = Picture(4, 3);
  std::vector<std::uint8_t> bytes = BmpBytes(pic);
  bytes.resize(bytes.size() - 6);  // the top row and half of the middle one
  WriteBytes(dir / "CUT.BMP", bytes);
  const Loaded l = LoadAll(dir / "CUT.BMP");
  ASSERT_EQ(l.data_code, 0);
  // Rows top down: the lost top row, the middle row's first two pixels kept.
  const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 4, 5, 0, 0, 8, 9, 10, 11};
  EXPECT_EQ(l.pixels, expected);

  bytes.resize(20);  // inside the information header
  WriteBytes(dir / "HEAD.BMP", bytes);
  EXPECT_EQ(LoadAll(dir / "HEAD.BMP").info_code, 3);  // biBitCount reads as 0
}

}  // namespace
