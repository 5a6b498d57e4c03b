// The CPU registers a software interrupt takes and returns.
#pragma once

#include <cstdint>

namespace pc {

struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  const std::uint8_t* buffer = nullptr;  // ES:DX where a service takes a block
  bool zero_flag = false;                // ZF as a service returns it
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
};

}  // namespace pc
