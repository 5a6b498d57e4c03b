#include "vkspr.h"

#include <cstring>

#include "screen.h"

namespace {

std::uint8_t* Frame() { return reinterpret_cast<std::uint8_t*>(libVirScreen); }

// The plain blits address the frame with a 16-bit offset, as the 8086 code
// did within its segment; a byte whose offset lies past the 64000 of the
// frame is left out, as the display library does, so that no position
// reaches memory that is not the frame.
std::uint16_t FirstByte(const BMPOUTINFO* pBmpOutInfo) {
  return static_cast<std::uint16_t>(pBmpOutInfo->PosY * kScreenCols + pBmpOutInfo->PosX);
}

template <bool skip_zero>
void Blit(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) {
  std::uint8_t* const frame = Frame();
  const std::uint32_t width = pBitmap->Width;
  const std::uint8_t* source = pBitmap->Buffer;
  std::uint16_t row = FirstByte(pBmpOutInfo);
  for (std::uint32_t r = 0; r < pBitmap->Height; ++r) {
    if (std::uint32_t{row} + width <= kFrameBytes) {
      if constexpr (skip_zero) {
        for (std::uint32_t c = 0; c < width; ++c) {
          if (source[c] != 0) frame[row + c] = source[c];
        }
      } else if (width != 0) {
        std::memcpy(frame + row, source, width);  // one block per row
      }
    } else {
      std::uint16_t at = row;
      for (std::uint32_t c = 0; c < width; ++c, ++at) {
        if (at < kFrameBytes && (!skip_zero || source[c] != 0)) frame[at] = source[c];
      }
    }
    source += width;
    row = static_cast<std::uint16_t>(row + kScreenCols);
  }
}

template <bool skip_zero>
void BlitBounds(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) {
  std::uint8_t* const frame = Frame();
  const std::uint8_t* source = pBitmap->Buffer;
  std::int32_t y = pBmpOutInfo->PosY;
  std::int32_t row = y * kScreenCols;
  for (std::uint32_t r = 0; r < pBitmap->Height; ++r, ++y, row += kScreenCols) {
    const bool row_inside = y >= 0 && y < kScreenRows;
    std::int32_t x = pBmpOutInfo->PosX;
    // The source moves on by one byte for every pixel, drawn or not.
    for (std::uint32_t c = 0; c < pBitmap->Width; ++c, ++x) {
      const std::uint8_t pixel = *source++;
      if (row_inside && x >= 0 && x < kScreenCols && (!skip_zero || pixel != 0)) frame[row + x] = pixel;
    }
  }
}

enum class Op { Set, Or, Xor, And };

template <Op op>
void Mono(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor) {
  std::uint8_t* const frame = Frame();
  const std::uint8_t* source = pBitmap->Buffer;
  std::uint16_t row = FirstByte(pBmpOutInfo);
  for (std::uint32_t r = 0; r < pBitmap->Height; ++r) {
    std::uint16_t at = row;
    for (std::uint32_t c = 0; c < pBitmap->Width; ++c) {
      const std::uint8_t bits = *source++;
      for (std::uint8_t mask = 0x80; mask != 0; mask = static_cast<std::uint8_t>(mask >> 1), ++at) {
        if ((bits & mask) == 0 || at >= kFrameBytes) continue;
        std::uint8_t& pixel = frame[at];
        if constexpr (op == Op::Set) pixel = bColor;
        if constexpr (op == Op::Or) pixel = static_cast<std::uint8_t>(pixel | bColor);
        if constexpr (op == Op::Xor) pixel = static_cast<std::uint8_t>(pixel ^ bColor);
        if constexpr (op == Op::And) pixel = static_cast<std::uint8_t>(pixel & bColor);
      }
    }
    row = static_cast<std::uint16_t>(row + kScreenCols);
  }
}

}  // namespace

void VgaBitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) { Blit<false>(pBitmap, pBmpOutInfo); }

void VgaC_Bitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) { Blit<true>(pBitmap, pBmpOutInfo); }

void VgaBitmapBounds(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) {
  BlitBounds<false>(pBitmap, pBmpOutInfo);
}

void VgaC_BitmapBounds(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo) {
  BlitBounds<true>(pBitmap, pBmpOutInfo);
}

void MonoBitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor) {
  Mono<Op::Set>(pBitmap, pBmpOutInfo, bColor);
}

void MonoBitmapOr(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor) {
  Mono<Op::Or>(pBitmap, pBmpOutInfo, bColor);
}

void MonoBitmapXor(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor) {
  Mono<Op::Xor>(pBitmap, pBmpOutInfo, bColor);
}

void MonoBitmapAnd(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor) {
  Mono<Op::And>(pBitmap, pBmpOutInfo, bColor);
}
