// spritegrid SPRITES.txt OUT_DIR OUT.inc
//
// Turns the game's sprite grids and level palette into what the build hands
// to the converters: OUT_DIR/NAME.bmp for every sprite, 9 x 9, and
// OUT_DIR/palette.bmp, a 16 x 16 swatch of the 256 entries, each a 256-colour
// BMP carrying the level palette; and the C++ include that compiles in what
// PIXCARVE and BYTEWEAVE make of them. A file whose bytes would not change is
// left alone, so that only the sprites that changed are converted again.
// A fault in the grids is one message naming its line, and no output.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_file.h"
#include "sprite_grid.h"

namespace {

constexpr int kSwatchSide = 16;

bool ReadText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (asset_file::WriteIfChanged(path, bytes)) return true;
  std::fprintf(stderr, "%s: cannot write\n", path.c_str());
  return false;
}

// Entry y * 16 + x at (x, y): every colour once.
std::vector<std::uint8_t> Swatch() {
  std::vector<std::uint8_t> pixels(kSwatchSide * kSwatchSide);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: spritegrid SPRITES.txt OUT_DIR OUT.inc\n");
    return 2;
  }
  std::string text;
  if (!ReadText(argv[1], text)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  const sprite_grid::ParseResult parsed = sprite_grid::Parse(text);
  if (parsed.error) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], parsed.error->line, parsed.error->message.c_str());
    return 1;
  }
  const std::string dir = std::string(argv[2]) + "/";
  for (const sprite_grid::Sprite& sprite : parsed.sprites) {
    const std::vector<std::uint8_t> pixels(sprite.pixels.begin(), sprite.pixels.end());
    if (!Write(dir + sprite.name + ".bmp",
               asset_file::Bmp256(sprite_grid::kSide, sprite_grid::kSide, pixels, parsed.palette))) {
      return 1;
    }
  }
  if (!Write(dir + std::string(sprite_grid::kPaletteName) + ".bmp",
             asset_file::Bmp256(kSwatchSide, kSwatchSide, Swatch(), parsed.palette))) {
    return 1;
  }
  const std::string include = sprite_grid::WriteInclude(parsed.sprites);
  return Write(argv[3], std::vector<std::uint8_t>(include.begin(), include.end())) ? 0 : 1;
}
