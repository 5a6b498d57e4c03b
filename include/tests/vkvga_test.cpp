#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "vkvga.h"

namespace {

constexpr std::uint16_t kStatusPort = 0x3DA;

PaletteBlock Pattern() {
  PaletteBlock block;
  for (int i = 0; i < 256; ++i) {
    block[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i ^ 0x5A), static_cast<std::uint8_t>(200 - i)};
  }
  return block;
}

bool Same(const RGBPAL& a, const RGBPAL& b) { return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue; }

class VkvgaDisplay : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
  void TearDown() override { libDisplayMode = 0; }
};

TEST_F(VkvgaDisplay, SetDisplayPalSendsByTheMode) {
  struct Case {
    std::uint8_t mode;
    std::uint64_t bytes;
    bool waits;
  };
  const Case cases[] = {{0, 48, true}, {1, 768, true}, {2, 0, false}, {19, 0, false}};
  PaletteBlock block;
  block.fill({255, 128, 7});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    pc::power_on_for_test();
    const std::array<std::uint8_t, 768> before = pc::dac();
    libDisplayMode = c.mode;
    SetDisplayPal(block.data());
    EXPECT_EQ(pc::dac_data_writes(), c.bytes);
    EXPECT_EQ(pc::port_reads(kStatusPort) > 0, c.waits);
    for (std::size_t i = 0; i < 768; ++i) {
      const std::uint8_t sent = i % 3 == 0 ? 63 : i % 3 == 1 ? 32 : 1;
      ASSERT_EQ(pc::dac()[i], i < c.bytes ? sent : before[i]) << "component " << i;
    }
  }
}

TEST_F(VkvgaDisplay, SetPalleteSendsAdapterUnitsUnchanged) {
  PaletteBlock block;
  for (int i = 0; i < 256; ++i) block[i] = {static_cast<std::uint8_t>(i % 64), 33, 63};
  SetPallete(block.data());
  EXPECT_EQ(pc::dac_data_writes(), 768u);
  EXPECT_GT(pc::port_reads(kStatusPort), 0u);
  EXPECT_EQ(std::memcmp(pc::dac().data(), block.data(), 768), 0);
}

TEST(Vkvga, SetStdPal) {
  struct Case {
    const char* name;
    std::uint16_t options, a, b, c;
    int entry;
    RGBPAL colour;
  };
  const Case cases[] = {
      {"grey ramp, entry 0", 0, 9, 9, 9, 0, {0, 0, 0}},
      {"grey ramp, entry 255", 0, 9, 9, 9, 255, {255, 255, 255}},
      {"grey ramp, entry 77", 0, 9, 9, 9, 77, {77, 77, 77}},
      {"channels by 42, entry 255", 1, 42, 42, 42, 255, {252, 252, 252}},
      {"channels by 42, entry 0x30", 1, 42, 42, 42, 0x30, {126, 0, 0}},
      {"channels by 42, entry 0xF0", 1, 42, 42, 42, 0xF0, {252, 126, 126}},
      {"each channel its own factor", 1, 1, 2, 3, 0x1B, {1, 4, 9}},
      {"the low 8 bits of the product", 1, 100, 100, 100, 0xFF, {88, 88, 88}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteBlock block = Pattern();
    SetStdPal(block.data(), c.options, c.a, c.b, c.c);
    EXPECT_TRUE(Same(block[c.entry], c.colour))
        << int(block[c.entry].Red) << " " << int(block[c.entry].Green) << " " << int(block[c.entry].Blue);
  }
}

TEST(Vkvga, SetStdPalRangesAndOtherOptions) {
  PaletteBlock block = Pattern();
  SetStdPal(block.data(), 1, 10, 10, 10);
  for (const RGBPAL& e : block) {
    EXPECT_LE(e.Red, 60);
    EXPECT_LE(e.Green, 60);
    EXPECT_LE(e.Blue, 60);
  }
  for (const int options : {2, 255, 65535}) {
    SCOPED_TRACE(options);
    block = Pattern();
    SetStdPal(block.data(), static_cast<std::uint16_t>(options), 42, 42, 42);
    EXPECT_EQ(std::memcmp(block.data(), Pattern().data(), 768), 0);
  }
}

TEST(Vkvga, ConvertBitmapThroughATable) {
  PalTranslation identity;
  InitPalTable(identity.data());
  PalTranslation reverse;
  for (int i = 0; i < 256; ++i) reverse[i] = static_cast<std::uint8_t>(255 - i);
  // 300 x 300 is more pixels than 16 bits count: every one is converted.
  std::vector<std::uint8_t> pixels(300 * 300);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 13);
  const std::vector<std::uint8_t> original = pixels;
  BITMAP bitmap{300, 300, pixels.data()};
  ConvertBitmap(&bitmap, identity.data());
  EXPECT_EQ(pixels, original);
  ConvertBitmap(&bitmap, reverse.data());
  for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 255 - original[i]) << "pixel " << i;
}

// The lowest index holding the same colour: what matching a palette onto
// itself must give.
int FirstEqual(const PaletteBlock& p, int i) {
  for (int j = 0;; ++j) {
    if (Same(p[j], p[i])) return j;
  }
}

TEST(Vkvga, PalTableOntoItselfKeepsEachColourAtItsLowestIndex) {
  PaletteBlock palette;
  SetStdPal(palette.data(), 1, 42, 42, 42);  // w adds to every channel: many repeats
  PalTranslation table;
  PalTable(palette.data(), palette.data(), table.data(), 0, 256);
  int moved = 0;
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i], FirstEqual(palette, i));
    moved += table[i] != i;
  }
  EXPECT_GT(moved, 0);
}

std::int32_t Distance(const RGBPAL& a, const RGBPAL& b) {
  const int r = a.Red - b.Red, g = a.Green - b.Green, bl = a.Blue - b.Blue;
  return r * r + g * g + bl * bl;
}

TEST(Vkvga, PalTableSearchesOnlyItsRange) {
  const PaletteBlock src = Pattern();
  PaletteBlock dst;
  SetStdPal(dst.data(), 1, 40, 30, 20);
  PalTranslation table;
  PalTable(src.data(), dst.data(), table.data(), 16, 32);
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    ASSERT_GE(table[i], 16);
    ASSERT_LT(table[i], 32);
    // Nothing in the range is nearer, and nothing below it as near.
    for (int j = 16; j < 32; ++j) {
      const std::int32_t d = Distance(src[i], dst[j]), chosen = Distance(src[i], dst[table[i]]);
      EXPECT_TRUE(d > chosen || (d == chosen && j >= table[i])) << "entry " << j;
    }
  }
}

TEST(Vkvga, PalTableWithAnEmptyRangeLeavesTheTable) {
  const PaletteBlock p = Pattern();
  for (const auto& [lo, hi] : {std::pair<std::uint16_t, std::uint16_t>{5, 5}, {200, 100}}) {
    PalTranslation table;
    table.fill(0xAB);
    PalTable(p.data(), p.data(), table.data(), lo, hi);
    for (const std::uint8_t t : table) EXPECT_EQ(t, 0xAB);
  }
}

TEST(Vkvga, GetPalColor) {
  PaletteBlock grey;
  SetStdPal(grey.data(), 0, 0, 0, 0);
  PaletteBlock twice = grey;
  twice[40] = twice[30];
  struct Case {
    const char* name;
    const PaletteBlock& palette;
    RGBPAL colour;
    int index;
  };
  const Case cases[] = {
      {"an exact match", grey, {100, 100, 100}, 100},
      {"the nearest", grey, {100, 104, 101}, 102},
      {"entry 255 is never searched", grey, {255, 255, 255}, 254},
      {"the lower of two equals", twice, {30, 30, 30}, 30},
      {"the lower of two equally near", grey, {10, 11, 10}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetPalColor(c.colour.Red, c.colour.Green, c.colour.Blue, c.palette.data()), c.index);
  }
}

}  // namespace
