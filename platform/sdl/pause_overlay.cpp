#include "platform/sdl/pause_overlay.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace pc {
namespace {

// PAUSED in five by seven, a row a byte, its high five bits the pixels.
constexpr std::array<std::array<std::uint8_t, 7>, 6> kLetters = {{
    {0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80, 0x80},  // P
    {0x70, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x88},  // A
    {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x70},  // U
    {0x78, 0x80, 0x80, 0x70, 0x08, 0x08, 0xF0},  // S
    {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8},  // E
    {0xF0, 0x88, 0x88, 0x88, 0x88, 0x88, 0xF0},  // D
}};
constexpr int kAdvance = 6;  // a letter and the column between
constexpr std::uint32_t kWhite = 0xFFFFFF;

}  // namespace

void paused_picture(const Picture& picture, std::vector<std::uint32_t>& out) {
  out.resize(picture.pixels.size());
  std::transform(picture.pixels.begin(), picture.pixels.end(), out.begin(),
                 [](std::uint32_t pixel) { return (pixel >> 1) & 0x7F7F7F; });
  const int block_x = std::max(1, picture.width / 80);
  const int block_y = std::max(1, picture.height / 50);
  const int width = (kAdvance * static_cast<int>(kLetters.size()) - 1) * block_x;
  const int height = 7 * block_y;
  const int left = (picture.width - width) / 2;
  const int top = (picture.height - height) / 2;
  if (left < 0 || top < 0) return;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int column = x / block_x;
      const int letter = column / kAdvance;
      const int bit = column % kAdvance;
      if (bit >= 5 || ((kLetters[letter][y / block_y] << bit) & 0x80) == 0) continue;
      out[static_cast<std::size_t>(top + y) * picture.width + left + x] = kWhite;
    }
  }
}

}  // namespace pc
