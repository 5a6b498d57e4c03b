// The sprites and the level palette the game is built with, which the build
// made by running PIXCARVE on spritegrid's BMPs and BYTEWEAVE /C on what it
// wrote, against the grids and colours of sprites.txt read here directly: the
// converters must not change the game's face.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sprites.inc"
#include "level.h"
#include "sprite_grid.h"
#include "support/files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

sprite_grid::ParseResult Source() { return sprite_grid::Parse(ReadFile(SPRITES_TXT)); }

const std::array<std::int8_t, 85>* Built(const std::string& name) {
  for (const sprites::Named& s : sprites::kAll) {
    if (s.name == name) return s.image;
  }
  return nullptr;
}

TEST(BuiltSprites, EachIsItsGrid) {
  const sprite_grid::ParseResult source = Source();
  ASSERT_FALSE(source.error) << source.error->line << ": " << source.error->message;
  ASSERT_EQ(sprites::kAll.size(), source.sprites.size());
  for (const sprite_grid::Sprite& sprite : source.sprites) {
    SCOPED_TRACE(sprite.name);
    const std::array<std::int8_t, 85>* image = Built(sprite.name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ((std::array<std::int8_t, 4>{(*image)[0], (*image)[1], (*image)[2], (*image)[3]}),
              (std::array<std::int8_t, 4>{0, 9, 0, 9}));
    for (std::size_t i = 0; i < sprite.pixels.size(); ++i) {
      EXPECT_EQ(static_cast<std::uint8_t>((*image)[4 + i]), sprite.pixels[i])
          << "row " << i / 9 << ", column " << i % 9;
    }
  }
}

TEST(BuiltSprites, LevelPaletteIsTheSourceColours) {
  const sprite_grid::ParseResult source = Source();
  ASSERT_FALSE(source.error) << source.error->message;
  for (std::size_t i = 0; i < kPalBytes; ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(palette[i]), source.palette[i]) << "entry " << i / 3 << ", component " << i % 3;
  }
}

// Every sprite's BMP carries the palette it is drawn in, as PIXCARVE read it.
TEST(BuiltSprites, EachSpriteCarriesTheLevelPalette) {
  const sprite_grid::ParseResult source = Source();
  ASSERT_FALSE(source.error) << source.error->message;
  for (const sprite_grid::Sprite& sprite : source.sprites) {
    const Bytes pal = ReadBytes(std::string(SPRITES_DIR) + "/" + sprite.name + ".PAL");
    EXPECT_EQ(pal, Bytes(source.palette.begin(), source.palette.end())) << sprite.name << ".PAL";
  }
}

// The colours the game fixes for its levels; every other entry is black.
TEST(BuiltSprites, LevelPaletteHoldsTheGamesColours) {
  constexpr std::array<std::array<std::uint8_t, 3>, 16> kFixed = {{
      {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 0, 0},     {56, 56, 128}, {128, 0, 128},
      {0, 128, 128}, {128, 128, 128}, {192, 192, 192}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
  }};
  for (std::size_t entry = 0; entry < 256; ++entry) {
    const std::array<std::uint8_t, 3> want = entry < kFixed.size() ? kFixed[entry] : std::array<std::uint8_t, 3>{};
    for (std::size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(static_cast<std::uint8_t>(palette[entry * 3 + c]), want[c]) << "entry " << entry << ", component " << c;
    }
  }
}

}  // namespace
