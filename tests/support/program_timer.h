// The tests' way to program the timer's channel 0 as the BIOS and the game
// do: mode 3 (square wave), the divisor's low byte, then its high byte.
#pragma once

#include <cstdint>

#include "platform/ports.h"

inline void program_channel0(std::uint16_t divisor) {
  pc::outp(0x43, 0x36);
  pc::outp(0x40, static_cast<std::uint8_t>(divisor));
  pc::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}
