// The game's whole-block loaders, in the game's build of the library only.
// The converter's build (vk) has its own pair, sized by the display mode.
#include <cstdint>

#include "palette.h"

void SetDisplayPal(const RGBPAL* pRgbPal) {
  SendPalBytes(reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes, PalUnits::EightBit);
}

void SetPal(const std::int8_t* pRgbPal) {
  SendPalBytes(reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes, PalUnits::EightBit);
}
