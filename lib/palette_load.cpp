// The game's whole-block loaders. The converter sizes its block by the display
// mode and links its own pair in place of this file.
#include <cstdint>

#include "palette.h"

void SetDisplayPal(const RGBPAL* pRgbPal) {
  SendPalBytes(reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes, PalUnits::EightBit);
}

void SetPal(const std::int8_t* pRgbPal) {
  SendPalBytes(reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes, PalUnits::EightBit);
}
