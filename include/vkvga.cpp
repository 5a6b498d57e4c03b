// The converter's build of the display library differs from the game's only
// in its two whole-block loaders; everything else is the library's own.
#include "vkvga.h"

#include <algorithm>
#include <cstddef>

namespace {

// Entries sent in text mode: the 16 text colours.
constexpr std::size_t kTextModeBytes = 48;

// Above any real distance, 3 * 255 * 255 = 195075.
constexpr std::int32_t kFarther = 0xFFFFFF;

std::int32_t Distance(const RGBPAL& a, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const std::int32_t lRealRed = a.Red - red;
  const std::int32_t lRealGreen = a.Green - green;
  const std::int32_t lRealBlue = a.Blue - blue;
  return lRealRed * lRealRed + lRealGreen * lRealGreen + lRealBlue * lRealBlue;
}

}  // namespace

void SetDisplayPal(const RGBPAL* pRgbPal) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pRgbPal);
  if (libDisplayMode == 0) {
    SendPalBytes(bytes, kTextModeBytes, PalUnits::EightBit);
  } else if (libDisplayMode == 1) {
    SendPalBytes(bytes, kPalBytes, PalUnits::EightBit);
  }
}

void SetPallete(const RGBPAL* pRgbPal) {
  SendPalBytes(reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes, PalUnits::SixBit);
}

void SetStdPal(RGBPAL* pRgb, std::uint16_t Options, std::uint16_t ParamA, std::uint16_t ParamB,
               std::uint16_t ParamC) {
  for (int i = 0; i < kPalEntries; ++i) {
    if (Options == 0) {
      const auto grey = static_cast<std::uint8_t>(i);
      pRgb[i] = {grey, grey, grey};
    } else if (Options == 1) {
      const int w = i >> 6 & 3, r = i >> 4 & 3, g = i >> 2 & 3, b = i & 3;
      pRgb[i] = {static_cast<std::uint8_t>(ParamA * (r + w)), static_cast<std::uint8_t>(ParamB * (g + w)),
                 static_cast<std::uint8_t>(ParamC * (b + w))};
    }
  }
}

void InitPalTable(std::uint8_t* pTable) {
  for (int i = 0; i < kPalEntries; ++i) pTable[i] = static_cast<std::uint8_t>(i);
}

void ConvertBitmap(BITMAP* pBmp, const std::uint8_t* pTable) {
  // Counted in full, so that a bitmap of more than 65535 pixels is converted whole.
  const std::size_t pixels = std::size_t{pBmp->Width} * pBmp->Height;
  std::uint8_t* const p = pBmp->Buffer;
  for (std::size_t i = 0; i < pixels; ++i) p[i] = pTable[p[i]];
}

void PalTable(const RGBPAL* pSrc, const RGBPAL* pDst, std::uint8_t* pTable, std::uint16_t wMin,
              std::uint16_t wMax) {
  // A block has 256 entries; a larger wMax searches no further than them.
  const std::uint32_t end = std::min<std::uint32_t>(wMax, kPalEntries);
  for (int i = 0; i < kPalEntries; ++i) {
    std::int32_t lMinColor = kFarther;
    for (std::uint32_t j = wMin; j < end; ++j) {
      const std::int32_t lRealColor = Distance(pDst[j], pSrc[i].Red, pSrc[i].Green, pSrc[i].Blue);
      if (lRealColor < lMinColor) {
        lMinColor = lRealColor;
        pTable[i] = static_cast<std::uint8_t>(j);
      }
    }
  }
}

std::uint8_t GetPalColor(std::uint8_t bRed, std::uint8_t bGreen, std::uint8_t bBlue, const RGBPAL* pPal) {
  std::int32_t lMinColor = kFarther;
  std::uint8_t found = 0;
  for (int j = 0; j < kPalEntries - 1; ++j) {
    const std::int32_t lRealColor = Distance(pPal[j], bRed, bGreen, bBlue);
    if (lRealColor < lMinColor) {
      lMinColor = lRealColor;
      found = static_cast<std::uint8_t>(j);
    }
  }
  return found;
}
