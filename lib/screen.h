// The display mode, the drawing target and the vertical retrace.
#pragma once

#include <cstdint>

// The frame buffer: 200 rows of 320 bytes, one palette index each.
constexpr int kScreenCols = 320;
constexpr int kScreenRows = 200;
constexpr std::uint16_t kFrameBytes = 64000;

// The mode number last passed to SetDisplayMode, whether or not it selected one.
extern std::uint8_t libDisplayMode;
// Where every drawing routine writes; initially the screen itself.
extern std::int8_t* libVirScreen;

// Byte offset of pixel (x, y): x + 320 * y modulo 65536 for rows 0..255. The
// row is multiplied by exchanging its bytes (y * 256) and adding a quarter of
// that (y * 64), as the 8086 code did it without a multiply.
constexpr std::uint16_t xy(int x, int y) {
  const auto row = static_cast<std::uint16_t>(y);
  const auto swapped = static_cast<std::uint16_t>((row << 8) | (row >> 8));
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(x) + swapped + (swapped >> 2));
}

// 0 text mode 03h, 1 graphics mode 13h; any other number is only stored.
void SetDisplayMode(std::uint8_t Mode);
void SetVirScreen(std::int8_t* pBuffer);
// The screen itself: the first byte of the display adapter's memory, where
// SetVirScreen points the drawing to draw straight onto what is shown.
std::int8_t* Screen();
// The target must hold at least 64000 bytes for these three.
void ClearScreen(std::uint8_t bColor);
void CopyVirToScr();
void CopyVirToScr_WDV();
// Rows first..last inclusive; nothing when last < first.
void ClearLines(int first, int last, std::int8_t colour);

// Returns once the retrace bit is set: at once when a retrace is under way.
void WaitDisplayVrt();
// 8 while the display is in vertical retrace, else 0; never waits.
std::uint8_t GetDisplayVrt();
// n calls of WaitDisplayVrt; calls that fall into one retrace return together.
void Delay(std::uint32_t n);
