// icongen DIR
//
// The desktop's icon, drawn from the game's own sprites: the player beside a
// heap of gold on two bricks, colour 0 left transparent, scaled by whole
// numbers (so every pixel stays square and crisp) into DIR/NxN/zindrel.png for
// the sizes of the hicolor theme. Where the scene would come out too small
// (16 and 32), the player alone fills the icon better.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/sprites.inc"

namespace {

using Image = std::array<std::int8_t, 85>;
constexpr int kSide = 9;
constexpr std::array kSizes = {16, 24, 32, 48, 64, 128, 256};

struct Art {
  int width, height;
  std::vector<std::uint8_t> indices;  // 0: transparent
};

Art Scene(const std::vector<std::vector<const Image*>>& cells) {
  Art art{static_cast<int>(cells[0].size()) * kSide, static_cast<int>(cells.size()) * kSide, {}};
  art.indices.assign(static_cast<std::size_t>(art.width * art.height), 0);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    for (std::size_t c = 0; c < cells[r].size(); ++c) {
      const Image& image = *cells[r][c];
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const auto index = static_cast<std::uint8_t>(image[static_cast<std::size_t>(4 + y * kSide + x)]);
          art.indices[(r * kSide + static_cast<std::size_t>(y)) * static_cast<std::size_t>(art.width) +
                      c * kSide + static_cast<std::size_t>(x)] = index;
        }
      }
    }
  }
  return art;
}

bool WriteIcon(const std::string& path, const Art& art, int size) {
  const int scale = size / std::max(art.width, art.height);
  const int left = (size - art.width * scale) / 2, top = (size - art.height * scale) / 2;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size * size * 4), 0);
  for (int y = 0; y < art.height * scale; ++y) {
    for (int x = 0; x < art.width * scale; ++x) {
      const std::uint8_t index = art.indices[static_cast<std::size_t>((y / scale) * art.width + x / scale)];
      if (index == 0) continue;
      std::uint8_t* out = &rgba[static_cast<std::size_t>(((top + y) * size + left + x) * 4)];
      for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<std::uint8_t>(sprites::kLevelPalette[std::size_t{index} * 3 + static_cast<std::size_t>(c)]);
      }
      out[3] = 0xFF;
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(size);
  png.height = static_cast<png_uint_32>(size);
  png.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icongen DIR\n");
    return 2;
  }
  using namespace sprites;
  const Art scene = Scene({{&man_rgh, &gold}, {&wall, &wall}});
  const Art player = Scene({{&man_rgh}});
  for (const int size : kSizes) {
    const bool scene_fits = size / scene.width * scene.width * 4 >= size * 3;
    const std::string dir = std::string(argv[1]) + "/" + std::to_string(size) + "x" + std::to_string(size);
    std::filesystem::create_directories(dir);
    if (!WriteIcon(dir + "/zindrel.png", scene_fits ? scene : player, size)) {
      std::fprintf(stderr, "icongen: cannot write %s/zindrel.png\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
