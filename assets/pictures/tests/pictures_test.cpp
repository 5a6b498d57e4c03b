// The pictures and palettes the build made: the files the game reads and the
// palettes it compiles in, which came out of PIXCARVE and BYTEWEAVE, against
// what picgen drew; the entries and colour key the game relies on; the BMPs,
// read back here without the converter; and the same bytes from every run of
// picgen.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/pictures_pal.inc"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The files the game reads, from beside it.
Bytes ReadDat(const char* name) { return ReadBytes(std::string(PICTURES_BIN) + "/" + name); }
// What picgen wrote, and what the converters made of its BMPs.
Bytes ReadMade(const char* name) { return ReadBytes(std::string(PICTURES_DIR) + "/" + name); }

struct Picture {
  const char* dat;
  const char* bmp;
  const char* pal;
  const char* carved_pal;  // PIXCARVE's palette of the BMP
  int width;
  int height;
  std::size_t bytes;
};

constexpr std::array<Picture, 3> kPictures = {{
    {"SLD.DAT", "title.bmp", "sld_pal.pal", "title.PAL", 320, 200, 64004},
    {"SLD1.DAT", "credits.bmp", "credits_pal.pal", "credits.PAL", 294, 200, 58804},
    {"SLD2.DAT", "name.bmp", "sld_pal.pal", "name.PAL", 309, 129, 39865},
}};

std::uint32_t Le(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

TEST(Pictures, SpriteFilesHaveTheirLengthAndSizeHighByteFirst) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.dat);
    const Bytes dat = ReadDat(p.dat);
    ASSERT_EQ(dat.size(), p.bytes);
    EXPECT_EQ(dat[0] << 8 | dat[1], p.width);
    EXPECT_EQ(dat[2] << 8 | dat[3], p.height);
  }
}

// The game's files are the sprite images picgen drew, and each picture came
// with its screen's palette.
TEST(Pictures, ConvertedFilesAreWhatPicgenDrew) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.dat);
    const Bytes drawn = ReadMade(p.dat);
    ASSERT_EQ(drawn.size(), p.bytes);
    EXPECT_EQ(ReadDat(p.dat), drawn);
    EXPECT_EQ(ReadMade(p.carved_pal), ReadMade(p.pal)) << p.carved_pal;
  }
}

TEST(Pictures, PalettesHoldTheEntriesTheGameFixes) {
  struct Entry {
    const char* pal;
    int index;
    std::array<std::uint8_t, 3> rgb;
  };
  constexpr std::array<Entry, 5> kFixed = {{
      {"sld_pal.pal", 0, {0, 0, 0}},
      {"sld_pal.pal", 1, {255, 255, 255}},
      {"sld_pal.pal", 2, {0, 255, 18}},
      {"credits_pal.pal", 0, {0, 0, 0}},
      {"credits_pal.pal", 1, {255, 255, 255}},
  }};
  for (const Entry& e : kFixed) {
    SCOPED_TRACE(std::string(e.pal) + " entry " + std::to_string(e.index));
    const Bytes pal = ReadMade(e.pal);
    ASSERT_EQ(pal.size(), 768u);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(pal[static_cast<std::size_t>(e.index) * 3 + c], e.rgb[c]);
  }
}

TEST(Pictures, CompiledInPalettesAreWhatPicgenDrew) {
  const Bytes sld = ReadMade("sld_pal.pal");
  const Bytes credits = ReadMade("credits_pal.pal");
  ASSERT_EQ(sld.size(), 768u);
  ASSERT_EQ(credits.size(), 768u);
  for (std::size_t i = 0; i < 768; ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(sld_pal[i]), sld[i]) << "sld_pal byte " << i;
    ASSERT_EQ(static_cast<std::uint8_t>(credits_pal[i]), credits[i]) << "credits_pal byte " << i;
  }
}

TEST(Pictures, BackgroundNeverUsesTheNamesColourKey) {
  const Bytes dat = ReadDat("SLD.DAT");
  ASSERT_EQ(dat.size(), 64004u);
  for (std::size_t i = 4; i < dat.size(); ++i) {
    ASSERT_NE(dat[i], 2) << "pixel " << (i - 4) % 320 << ", " << (i - 4) / 320;
  }
}

TEST(Pictures, NameStandsOnTheKeyColourAndFillsMuchOfIt) {
  constexpr int kW = 309, kH = 129;
  const Bytes dat = ReadDat("SLD2.DAT");
  ASSERT_EQ(dat.size(), 39865u);
  auto at = [&](int x, int y) { return dat[static_cast<std::size_t>(4 + y * kW + x)]; };
  for (int x = 0; x < kW; ++x) {
    EXPECT_EQ(at(x, 0), 2) << "top row, x " << x;
    EXPECT_EQ(at(x, kH - 1), 2) << "bottom row, x " << x;
  }
  for (int y = 0; y < kH; ++y) {
    EXPECT_EQ(at(0, y), 2) << "left column, y " << y;
    EXPECT_EQ(at(kW - 1, y), 2) << "right column, y " << y;
  }
  int drawn = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) drawn += at(x, y) != 2;
  }
  EXPECT_GT(drawn, kW * kH / 3);
}

// Read back with nothing of picgen: the fields a BMP reader checks, the
// colour table against the palette file, the rows against the sprite image.
TEST(Pictures, EachBmpHoldsItsSpriteImageAndPalette) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.bmp);
    const Bytes bmp = ReadMade(p.bmp);
    const Bytes dat = ReadDat(p.dat);
    const Bytes pal = ReadMade(p.pal);
    ASSERT_EQ(dat.size(), p.bytes);
    ASSERT_EQ(pal.size(), 768u);
    ASSERT_GE(bmp.size(), 54u + 1024u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le(bmp, 2, 4), bmp.size());
    const std::uint32_t offset = Le(bmp, 10, 4);
    EXPECT_EQ(Le(bmp, 14, 4), 40u);
    ASSERT_EQ(Le(bmp, 18, 4), static_cast<std::uint32_t>(p.width));
    ASSERT_EQ(Le(bmp, 22, 4), static_cast<std::uint32_t>(p.height));
    EXPECT_EQ(Le(bmp, 26, 2), 1u);
    ASSERT_EQ(Le(bmp, 28, 2), 8u);
    ASSERT_EQ(Le(bmp, 30, 4), 0u);
    for (std::size_t i = 0; i < 256; ++i) {
      const std::size_t q = 54 + 4 * i;
      EXPECT_EQ(bmp[q + 2], pal[3 * i]) << "red of colour " << i;
      EXPECT_EQ(bmp[q + 1], pal[3 * i + 1]) << "green of colour " << i;
      EXPECT_EQ(bmp[q], pal[3 * i + 2]) << "blue of colour " << i;
    }
    const auto w = static_cast<std::size_t>(p.width);
    const auto h = static_cast<std::size_t>(p.height);
    const std::size_t stride = (w + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), offset + stride * h);
    for (std::size_t y = 0; y < h; ++y) {
      const std::size_t stored = offset + (h - 1 - y) * stride;
      for (std::size_t x = 0; x < w; ++x) {
        ASSERT_EQ(bmp[stored + x], dat[4 + y * w + x]) << "pixel " << x << ", " << y;
      }
    }
  }
}

TEST(Pictures, PicgenWritesTheSameBytesOnEveryRun) {
  const TempDir dir("picgen");
  ASSERT_FALSE(dir.path().empty());
  const std::string command = std::string("'") + PICGEN + "' '" + dir.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* file : {"SLD.DAT", "SLD1.DAT", "SLD2.DAT", "sld_pal.pal", "credits_pal.pal", "title.bmp",
                           "name.bmp", "credits.bmp"}) {
    const Bytes again = ReadBytes(dir / file);
    EXPECT_FALSE(again.empty()) << file;
    EXPECT_EQ(again, ReadMade(file)) << file;
  }
}

}  // namespace
