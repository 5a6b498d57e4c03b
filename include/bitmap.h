// The sprite converter's picture record and drawing position.
#pragma once

#include <cstdint>

// An 8-bit bitmap: Height rows of Width palette indices, top row first, no
// padding. A one-bit bitmap counts Width in bytes of 8 pixels each, the most
// significant bit leftmost.
struct BITMAP {
  std::uint16_t Width;
  std::uint16_t Height;
  std::uint8_t* Buffer;
};

// The frame position of a bitmap's top left pixel.
struct BMPOUTINFO {
  std::int16_t PosX;
  std::int16_t PosY;
};
