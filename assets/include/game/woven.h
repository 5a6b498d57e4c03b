// The build compiles in what BYTEWEAVE /C writes: `unsigned char data[] = {...}`.
// The game keeps its sprite images and palette blocks as signed bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace woven {

// The bytes of a woven array as the game holds them; the size comes from the
// file, so a file of the wrong length does not fit the game's type.
template <std::size_t N>
constexpr std::array<std::int8_t, N> SignedBytes(const unsigned char (&data)[N]) {
  std::array<std::int8_t, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) bytes[i] = static_cast<std::int8_t>(data[i]);
  return bytes;
}

}  // namespace woven
