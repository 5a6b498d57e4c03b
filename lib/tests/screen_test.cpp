#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib_fixture.h"
#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "screen.h"

namespace {

constexpr std::uint16_t kStatusPort = 0x3DA;

TEST(Xy, OffsetsOfPositions) {
  struct Case {
    const char* name;
    int x, y;
    std::uint16_t offset;
  };
  const Case cases[] = {
      {"origin", 0, 0, 0},
      {"last pixel", 319, 199, 63999},
      {"inside", 5, 10, 3205},
      {"x = 320 is the next row's first pixel", 320, 0, 320},
      {"x = -1 is the row above's last pixel", -1, 1, 319},
      {"row 255 wraps modulo 65536", 0, 255, 16064},
      // Past row 255 the byte exchange no longer multiplies: row 256 is 1, not 16384.
      {"row 256 is outside the rows", 0, 256, 1},
      {"x modulo 65536", 65536 + 7, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xy(c.x, c.y), c.offset);
  }
  EXPECT_EQ(xy(320, 0), xy(0, 1));
}

using ScreenTest = LibTest;

TEST_F(ScreenTest, SetDisplayModeStoresEveryNumberAndSwitchesOnlyZeroAndOne) {
  struct Step {
    std::uint8_t mode;
    std::uint8_t bios_mode;
  };
  const Step steps[] = {{1, 0x13}, {2, 0x13}, {0, 0x03}, {7, 0x03}, {255, 0x03}, {1, 0x13}};
  for (const Step& s : steps) {
    SCOPED_TRACE("SetDisplayMode(" + std::to_string(s.mode) + ")");
    SetDisplayMode(s.mode);
    EXPECT_EQ(libDisplayMode, s.mode);
    EXPECT_EQ(pc::bios_video_mode(), s.bios_mode);
  }
}

TEST_F(ScreenTest, TargetStartsAtTheScreen) { EXPECT_EQ(libVirScreen, ScreenBytes()); }

TEST_F(ScreenTest, ClearScreenFillsExactly64000Bytes) {
  std::vector<std::int8_t> buffer(kFrameBytes + 1, 0x11);
  SetVirScreen(buffer.data());
  ClearScreen(0xC8);
  EXPECT_EQ(std::vector<std::int8_t>(buffer.begin(), buffer.end() - 1),
            std::vector<std::int8_t>(kFrameBytes, static_cast<std::int8_t>(0xC8)));
  EXPECT_EQ(buffer.back(), 0x11);
}

TEST_F(ScreenTest, ClearLinesFillsWholeRows) {
  struct Case {
    const char* name;
    int first, last;
    int fill_from, fill_to;  // byte range expected filled, [from, to)
  };
  const Case cases[] = {
      {"last below first changes nothing", 5, 4, 0, 0},
      {"one row", 7, 7, 7 * 320, 8 * 320},
      {"three rows", 10, 12, 10 * 320, 13 * 320},
      {"all rows", 0, 199, 0, 64000},
      {"rows past the frame are left out", 198, 202, 198 * 320, 64000},
      // Row 455, outside the rows, starts at 63681: its last byte would be 64000.
      {"a row running past the frame is cut at its end", 455, 455, 63681, 64000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A whole 64 KiB segment, so that a write past the frame shows.
    std::vector<std::int8_t> frame(65536, 3);
    SetVirScreen(frame.data());
    ClearLines(c.first, c.last, -2);
    std::vector<std::int8_t> expected(65536, 3);
    for (int i = c.fill_from; i < c.fill_to; ++i) expected[static_cast<std::size_t>(i)] = -2;
    EXPECT_EQ(frame, expected);
  }
}

TEST_F(ScreenTest, ClearLinesOfAllRowsEqualsClearScreen) {
  std::vector<std::int8_t> lines(kFrameBytes, 9), screen(kFrameBytes, 9);
  SetVirScreen(lines.data());
  ClearLines(0, 199, 77);
  SetVirScreen(screen.data());
  ClearScreen(77);
  EXPECT_EQ(lines, screen);
}

TEST_F(ScreenTest, ClearLinesOfARowAcross65536WrapsToTheStart) {
  // Row 204 starts at 65280: its first 256 bytes lie past the frame, the
  // 64 after them wrap to offset 0 as the 16-bit index did.
  std::vector<std::int8_t> frame(65536, 0);
  SetVirScreen(frame.data());
  ClearLines(204, 204, 5);
  std::vector<std::int8_t> expected(65536, 0);
  for (int i = 0; i < 64; ++i) expected[static_cast<std::size_t>(i)] = 5;
  EXPECT_EQ(frame, expected);
}

TEST_F(ScreenTest, CopyVirToScrCopiesTheFrameOnly) {
  std::uint8_t* const screen = pc::video_memory();
  std::fill(screen, screen + 65536, std::uint8_t{0xEE});
  std::vector<std::int8_t> frame(kFrameBytes);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::int8_t>(i * 7);
  SetVirScreen(frame.data());
  CopyVirToScr();
  EXPECT_EQ(std::vector<std::int8_t>(ScreenBytes(), ScreenBytes() + kFrameBytes), frame);
  EXPECT_EQ(screen[kFrameBytes], 0xEE);
}

TEST_F(ScreenTest, CopyVirToScrOfTheScreenLeavesItUnchanged) {
  for (std::size_t i = 0; i < kFrameBytes; ++i) pc::video_memory()[i] = static_cast<std::uint8_t>(i * 3);
  const std::vector<std::uint8_t> before(pc::video_memory(), pc::video_memory() + kFrameBytes);
  CopyVirToScr();
  EXPECT_EQ(std::vector<std::uint8_t>(pc::video_memory(), pc::video_memory() + kFrameBytes), before);
}

TEST_F(ScreenTest, CopyVirToScrWdvCopiesInsideARetrace) {
  std::vector<std::int8_t> frame(kFrameBytes, 42);
  SetVirScreen(frame.data());
  ASSERT_FALSE(pc::in_retrace(pc::now()));
  CopyVirToScr_WDV();
  EXPECT_TRUE(pc::in_retrace(pc::now()));
  EXPECT_EQ(std::vector<std::int8_t>(ScreenBytes(), ScreenBytes() + kFrameBytes), frame);
}

TEST_F(ScreenTest, WaitDisplayVrtBlocksUntilTheRetrace) {
  ASSERT_FALSE(pc::in_retrace(pc::now()));
  WaitDisplayVrt();
  EXPECT_TRUE(pc::in_retrace(pc::now()));
  EXPECT_EQ(pc::frame_at(pc::now()), 0);
}

TEST_F(ScreenTest, WaitDisplayVrtInsideARetraceReturnsAfterOneRead) {
  WaitDisplayVrt();
  const pc::Nanos t = pc::now();
  pc::reset_port_counts();
  WaitDisplayVrt();
  EXPECT_EQ(pc::port_reads(kStatusPort), 1u);
  EXPECT_EQ(pc::frame_at(pc::now()), pc::frame_at(t));
}

TEST_F(ScreenTest, GetDisplayVrtReturnsTheRetraceBitOnly) {
  // Sampled over a few frames: never anything but 8 or 0, and both seen.
  bool seen_retrace = false, seen_display = false;
  while (pc::frame_at(pc::now()) < 3) {
    const std::uint8_t v = GetDisplayVrt();
    ASSERT_TRUE(v == 8 || v == 0) << int{v};
    (v == 8 ? seen_retrace : seen_display) = true;
  }
  EXPECT_TRUE(seen_retrace);
  EXPECT_TRUE(seen_display);
}

TEST_F(ScreenTest, DelayZeroReadsNoPort) {
  const pc::Nanos t = pc::now();
  Delay(0);
  EXPECT_EQ(pc::port_reads(kStatusPort), 0u);
  EXPECT_EQ(pc::now(), t);
}

TEST_F(ScreenTest, DelayInsideOneRetraceIsNotACountOfFrames) {
  WaitDisplayVrt();
  const std::int64_t frame = pc::frame_at(pc::now());
  pc::reset_port_counts();
  Delay(2);
  EXPECT_EQ(pc::port_reads(kStatusPort), 2u);
  EXPECT_EQ(pc::frame_at(pc::now()), frame);
}

TEST_F(ScreenTest, DelayFromOutsideARetraceEndsInOne) {
  Delay(1);
  EXPECT_TRUE(pc::in_retrace(pc::now()));
  EXPECT_GE(pc::port_reads(kStatusPort), 1u);
}

}  // namespace
