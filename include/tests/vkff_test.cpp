#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_writer.h"
#include "support/temp_dir.h"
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
      {dir.path(), 1},  // DOS opens no directory as a file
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

// A file cut off anywhere the picture still needs bytes is refused as a
// read error; only the padding of the last stored row may be missing.
TEST(Vkff, ACutOffFileIsAReadError) {
  const BmpFixture pic = Picture(5, 3);  // stored rows of 8 bytes
  const std::vector<std::uint8_t> whole = BmpBytes(pic);
  const std::size_t pixels_at = 54 + 1024;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint8_t pal, info, data;
  };
  const auto cut = [&](std::size_t size) { return std::vector<std::uint8_t>(whole.begin(), whole.begin() + size); };
  const auto offset = [&](std::uint32_t off_bits) {
    std::vector<std::uint8_t> bytes = whole;
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<std::uint8_t>(off_bits >> (8 * i));
    return bytes;
  };
  const Case cases[] = {
      {"inside the file header", cut(10), 2, 2, 2},
      {"inside the information header", cut(30), 2, 2, 2},
      {"inside the colour table", cut(54 + 1000), 2, 0, 2},
      {"before the pixels", cut(pixels_at), 0, 0, 2},
      {"the top row missing", cut(whole.size() - 8), 0, 0, 2},
      {"inside the top row's pixels", cut(whole.size() - 4), 0, 0, 2},
      {"the last row without its padding", cut(whole.size() - 3), 0, 0, 0},
      {"a pixel offset past the end", offset(static_cast<std::uint32_t>(whole.size() + 100)), 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "CUT.BMP", c.bytes);
    const Loaded l = LoadAll(dir / "CUT.BMP");
    EXPECT_EQ(l.pal_code, c.pal);
    EXPECT_EQ(l.info_code, c.info);
    EXPECT_EQ(l.data_code, c.data);
    if (c.data == 0) {
      EXPECT_EQ(l.pixels, pic.pixels);
    }
  }
}

// LoadBMP makes the picture in the memory it read the file's start into,
// and reads rows beyond that start apart: either way it gives each file
// what the three routines give, code, colours and pixels alike.
TEST(Vkff, OneReadingGivesWhatTheThreeRoutinesGive) {
  constexpr std::size_t kFirstRead = std::size_t{128} << 10;  // the reader's first read
  const auto bytes_of = [](const BmpFixture& pic) { return BmpBytes(pic); };
  const auto cut_by = [](std::vector<std::uint8_t> bytes, std::size_t less) {
    bytes.resize(bytes.size() - less);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"the screen's size", bytes_of(Picture(320, 200))},
      {"rows with padding", bytes_of(Picture(5, 3))},
      {"the most pixels taken, padded", bytes_of(Picture(255, 257))},
      {"one pixel", bytes_of(Picture(1, 1))},
      {"rows past the first read", bytes_of(Picture(1, 32767))},
      {"a gap before the rows", bytes_of(With(Picture(5, 3), [](BmpFixture& s) { s.gap = 300; }))},
      {"rows across the first read's end",
       bytes_of(With(Picture(5, 3), [&](BmpFixture& s) { s.gap = static_cast<std::uint32_t>(kFirstRead - 1078 - 10); }))},
      {"rows wholly past the first read",
       bytes_of(With(Picture(7, 2), [&](BmpFixture& s) { s.gap = static_cast<std::uint32_t>(kFirstRead); }))},
      {"rows said to start inside the headers",
       bytes_of(With(Picture(6, 5), [](BmpFixture& s) { s.off_bits = 20; }))},
      {"the last row without its padding", cut_by(bytes_of(Picture(5, 3)), 3)},
      {"the top row missing", cut_by(bytes_of(Picture(5, 3)), 8)},
      {"the last row short past the first read", cut_by(bytes_of(Picture(1, 32767)), 4)},
      {"more pixels than taken", bytes_of(Picture(256, 256))},
      {"no pixels", bytes_of(Picture(0, 3))},
      {"not BM", bytes_of(With(Picture(4, 3), [](BmpFixture& s) { s.signature = {'B', 'A'}; }))},
      {"width 1000", bytes_of(Picture(1000, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "PIC.BMP", c.bytes);
    const Loaded parts = LoadAll(dir / "PIC.BMP");
    const std::uint32_t count = std::uint32_t{parts.info.Width} * parts.info.Height;
    const std::uint8_t expected = parts.pal_code != 0 ? parts.pal_code
                                  : parts.info_code != 0 ? parts.info_code
                                  : count == 0 || count > 65535 ? kBmpNoRoom
                                                                : parts.data_code;
    PaletteBlock pal{};
    BITMAP info{0, 0, nullptr};
    std::vector<std::uint8_t> pixels;
    ASSERT_EQ(LoadBMP((dir / "PIC.BMP").c_str(), pal.data(), &info, pixels, 65535), expected);
    if (expected != kBmpOk) continue;
    EXPECT_EQ(info.Width, parts.info.Width);
    EXPECT_EQ(info.Height, parts.info.Height);
    EXPECT_EQ(info.Buffer, pixels.data());
    EXPECT_TRUE(pixels == parts.pixels);
    EXPECT_EQ(std::memcmp(pal.data(), parts.pal.data(), sizeof pal), 0);
  }
}

}  // namespace
