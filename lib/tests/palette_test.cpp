#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib_fixture.h"
#include "palette.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace {

constexpr std::uint16_t kIndexPort = 0x3C8;
constexpr std::uint16_t kDataPort = 0x3C9;
constexpr std::uint16_t kStatusPort = 0x3DA;

using PaletteTest = LibTest;

PaletteBlock Filled(std::uint8_t value) {
  PaletteBlock block;
  block.fill({value, value, value});
  return block;
}

std::array<std::uint8_t, 768> Bytes(const PaletteBlock& block) {
  std::array<std::uint8_t, 768> bytes;
  std::memcpy(bytes.data(), block.data(), bytes.size());
  return bytes;
}

std::array<std::uint8_t, 3> DacEntry(int entry) {
  const auto& dac = pc::dac();
  const auto i = static_cast<std::size_t>(entry) * 3;
  return {dac[i], dac[i + 1], dac[i + 2]};
}

TEST_F(PaletteTest, SetDisplayPalSendsEveryComponentDividedBy4) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> values;  // repeated over the block
    std::array<std::uint8_t, 4> shown;
  };
  const Case cases[] = {
      {"all 255 shows full intensity", {255, 255, 255, 255}, {63, 63, 63, 63}},
      {"0 to 3 show black", {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"the two low bits are dropped", {4, 7, 128, 254}, {1, 1, 32, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteBlock block;
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
    for (std::size_t i = 0; i < 768; ++i) bytes[i] = c.values[i % 4];
    const PaletteBlock before = block;
    SetDisplayPal(block.data());
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(pc::dac()[i], c.shown[i % 4]) << "component " << i;
    EXPECT_EQ(Bytes(block), Bytes(before));
  }
}

TEST_F(PaletteTest, SetDisplayPalWaitsForTheRetraceThenSendsOneBurst) {
  const PaletteBlock block = Filled(200);
  SetDisplayPal(block.data());
  EXPECT_GE(pc::now(), pc::retrace_start(0));
  EXPECT_GE(pc::port_reads(kStatusPort), 1u);
  EXPECT_EQ(pc::port_writes(kIndexPort), 1u);
  EXPECT_EQ(pc::port_writes(kDataPort), 768u);
}

TEST_F(PaletteTest, SetPalTakesTheBlockAsBytes) {
  std::array<std::int8_t, 768> bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::int8_t>(i);
  SetPal(bytes.data());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(pc::dac()[i], static_cast<std::uint8_t>(bytes[i]) >> 2) << "component " << i;
  }
}

TEST_F(PaletteTest, PaletteMorphAlwaysTakes256FramesAndSends) {
  // From power-on frame 0's retrace is still ahead: the 256 waits meet
  // frames 0 to 255, one each.
  PaletteBlock block = Filled(77);
  const PaletteBlock target = block;
  ASSERT_EQ(pc::frame_at(pc::now()), 0);
  PaletteMorph(block.data(), target.data());
  EXPECT_EQ(pc::frame_at(pc::now()), 255);
  EXPECT_GE(pc::now(), pc::retrace_start(255));
  EXPECT_EQ(pc::port_writes(kIndexPort), 256u);
  EXPECT_EQ(pc::port_writes(kDataPort), 256u * 768u);
  EXPECT_EQ(pc::dac_index_writes(), 256u);
  EXPECT_EQ(pc::dac_data_writes(), 256u * 768u);
}

TEST_F(PaletteTest, PaletteMorphEndsAtTheTarget) {
  struct Case {
    const char* name;
    PaletteBlock from, to;
  };
  PaletteBlock mixed_from, mixed_to;
  for (int e = 0; e < kPalEntries; ++e) {
    const auto v = static_cast<std::uint8_t>(e);
    mixed_from[static_cast<std::size_t>(e)] = {v, static_cast<std::uint8_t>(255 - v), 100};
    mixed_to[static_cast<std::size_t>(e)] = {static_cast<std::uint8_t>(255 - v), v, 100};
  }
  const Case cases[] = {
      {"black to white", Filled(0), Filled(255)},
      {"white to black", Filled(255), Filled(0)},
      {"up, down and equal", mixed_from, mixed_to},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteBlock block = c.from;
    const PaletteBlock target = c.to;
    PaletteMorph(block.data(), target.data());
    EXPECT_EQ(Bytes(block), Bytes(c.to));
    EXPECT_EQ(Bytes(target), Bytes(c.to));
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(pc::dac()[i], Bytes(c.to)[i] >> 2) << "component " << i;
  }
}

TEST_F(PaletteTest, PaletteOffEndsBlackAfter256Sends) {
  PaletteBlock block;
  for (int e = 0; e < kPalEntries; ++e) {
    const auto v = static_cast<std::uint8_t>(e);
    block[static_cast<std::size_t>(e)] = {v, static_cast<std::uint8_t>(v ^ 0xFF), static_cast<std::uint8_t>(v * 7)};
  }
  SetDisplayPal(block.data());
  pc::reset_port_counts();
  PaletteOff(block.data());
  EXPECT_EQ(Bytes(block), Bytes(Filled(0)));
  EXPECT_EQ(pc::dac(), Bytes(Filled(0)));
  EXPECT_EQ(pc::port_writes(kIndexPort), 256u);
  EXPECT_EQ(pc::port_writes(kDataPort), 256u * 768u);
}

TEST_F(PaletteTest, MorphPalRegStepsOneUnitPerRetrace) {
  struct Case {
    const char* name;
    int entry;
    std::array<int, 3> from, to;
    std::uint64_t steps;
  };
  const Case cases[] = {
      {"the largest difference sets the steps", 5, {10, 20, 30}, {12, 20, 25}, 5},
      {"start equal to target sends nothing", 5, {10, 20, 30}, {10, 20, 30}, 0},
      {"full range", 200, {0, 63, 0}, {63, 0, 1}, 63},
      {"entry -1 is entry 255", -1, {1, 1, 1}, {0, 2, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::power_on_for_test();
    const auto entry = static_cast<std::uint8_t>(c.entry);
    MorphPalReg(static_cast<std::int8_t>(c.entry), c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]);
    EXPECT_EQ(pc::port_writes(kIndexPort), c.steps);
    EXPECT_EQ(pc::port_writes(kDataPort), 3 * c.steps);
    EXPECT_GE(pc::port_reads(kStatusPort), c.steps);
    if (c.steps > 0) {
      const std::array<std::uint8_t, 3> shown = {static_cast<std::uint8_t>(c.to[0]), static_cast<std::uint8_t>(c.to[1]),
                                                  static_cast<std::uint8_t>(c.to[2])};
      EXPECT_EQ(DacEntry(entry), shown);
    }
  }
}

TEST_F(PaletteTest, DecAndIncPalRegSendOneStepFromTheColour) {
  struct Case {
    const char* name;
    bool increase;
    _RGB colour;
    std::array<std::uint8_t, 3> shown;  // what the adapter keeps of what is sent
  };
  const Case cases[] = {
      {"Dec stops at 0", false, {0, 5, 63}, {0, 4, 62}},
      {"Inc stops at 255, sends 64 (kept as 0)", true, {255, 5, 63}, {63, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::power_on_for_test();
    ASSERT_FALSE(pc::in_retrace(pc::now()));
    const _RGB colour = c.colour;
    if (c.increase) {
      IncPalReg(17, colour);
    } else {
      DecPalReg(17, colour);
    }
    EXPECT_TRUE(pc::in_retrace(pc::now()));
    EXPECT_EQ(pc::port_writes(kIndexPort), 1u);
    EXPECT_EQ(pc::port_writes(kDataPort), 3u);
    EXPECT_EQ(DacEntry(17), c.shown);
  }
}

TEST_F(PaletteTest, SetPalRegSendsValuesUnchangedWithoutWaiting) {
  SetPalReg(-2, 10, 63, 64);
  EXPECT_EQ(pc::port_reads(kStatusPort), 0u);
  EXPECT_EQ(DacEntry(254), (std::array<std::uint8_t, 3>{10, 63, 0}));
}

TEST_F(PaletteTest, PreparedBlocks) {
  PaletteBlock block = Filled(9);
  PaletteNull(block.data());
  EXPECT_EQ(Bytes(block), Bytes(Filled(0)));
  PaletteFF(block.data());
  EXPECT_EQ(Bytes(block), Bytes(Filled(255)));
  EXPECT_EQ(pc::port_writes(kIndexPort) + pc::port_writes(kDataPort), 0u);
}

TEST_F(PaletteTest, CopyBufToPalCopiesExactly768Bytes) {
  std::vector<std::int8_t> source(769);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::int8_t>(i * 5 + 1);
  std::array<RGBPAL, kPalEntries + 1> destination;
  destination.fill({0xEE, 0xEE, 0xEE});
  CopyBufToPal(destination.data(), source.data());
  EXPECT_EQ(std::memcmp(destination.data(), source.data(), 768), 0);
  EXPECT_EQ(destination[kPalEntries].Red, 0xEE);
}

}  // namespace
