#include "screen.h"

#include <cstring>

#include "platform/pc.h"

namespace {

// VGA input status register 1; bit 3 is set during the vertical retrace.
constexpr std::uint16_t kInputStatusPort = 0x3DA;
constexpr std::uint8_t kRetraceBit = 0x08;

// BIOS int 10h, function 00h (set video mode) in AH, the mode in AL.
constexpr std::uint8_t kVideoInt = 0x10;
constexpr std::uint16_t kSetTextMode = 0x0003;      // 80 x 25 colour text
constexpr std::uint16_t kSetGraphicsMode = 0x0013;  // 320 x 200, 256 colours

void SetBiosMode(std::uint16_t ax) {
  pc::Regs regs;
  regs.ax = ax;
  pc::int86(kVideoInt, regs);
}

// Fills count bytes from a 16-bit offset of the target as the 8086 did with
// its 16-bit index (wrapping at 65536), leaving out every byte that lands past
// the 64000 a target is known to hold.
void FillSpan(std::uint16_t offset, std::uint32_t count, std::int8_t colour) {
  const std::uint32_t end = offset + count;
  if (offset < kFrameBytes) {
    const std::uint32_t stop = end < kFrameBytes ? end : kFrameBytes;
    std::memset(libVirScreen + offset, colour, stop - offset);
  }
  if (end > 0x10000) {
    const std::uint32_t wrapped = end - 0x10000;
    std::memset(libVirScreen, colour, wrapped < kFrameBytes ? wrapped : kFrameBytes);
  }
}

}  // namespace

std::int8_t* Screen() { return reinterpret_cast<std::int8_t*>(pc::video_memory()); }

std::uint8_t libDisplayMode = 0;
std::int8_t* libVirScreen = Screen();
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{libDisplayMode, libVirScreen};

void SetDisplayMode(std::uint8_t Mode) {
  libDisplayMode = Mode;
  if (Mode == 0) {
    SetBiosMode(kSetTextMode);
  } else if (Mode == 1) {
    SetBiosMode(kSetGraphicsMode);
  }
}

void SetVirScreen(std::int8_t* pBuffer) { libVirScreen = pBuffer; }

void ClearScreen(std::uint8_t bColor) { std::memset(libVirScreen, bColor, kFrameBytes); }

void ClearLines(int first, int last, std::int8_t colour) {
  // A wide counter, so that last = INT_MAX ends.
  for (std::int64_t row = first; row <= last; ++row) {
    FillSpan(xy(0, static_cast<int>(row)), kScreenCols, colour);
  }
}

void CopyVirToScr() {
  std::int8_t* const screen = Screen();
  if (libVirScreen != screen) std::memmove(screen, libVirScreen, kFrameBytes);
}

void CopyVirToScr_WDV() {
  // Starting the copy inside the retrace shows the new frame without a seam.
  WaitDisplayVrt();
  CopyVirToScr();
}

void WaitDisplayVrt() {
  while ((pc::inp(kInputStatusPort) & kRetraceBit) == 0) {
  }
}

std::uint8_t GetDisplayVrt() {
  return static_cast<std::uint8_t>(pc::inp(kInputStatusPort) & kRetraceBit);
}

void Delay(std::uint32_t n) {
  // A counter wider than n lets Delay(0xFFFFFFFF) end like any other count.
  for (std::uint64_t count = 1; count <= n; ++count) WaitDisplayVrt();
}
