// The demonstration's scene: a few 9 x 9 tiles drawn from character grids, some
// boxes, and the palette they are shown in. The end-to-end test draws the same
// scene to know what the demo's screen must show.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "palette.h"
#include "screen.h"
#include "sprite.h"

namespace demo {

// Palette indices of the scene; 0 is black and transparent under key 0.
constexpr std::uint8_t kClear = 0;
constexpr std::uint8_t kSky = 1;
constexpr std::uint8_t kFrame = 2;
constexpr std::uint8_t kBrick = 3;
constexpr std::uint8_t kMortar = 4;
constexpr std::uint8_t kWood = 5;
constexpr std::uint8_t kGold = 6;
constexpr std::uint8_t kGoldShine = 7;
constexpr std::uint8_t kSkin = 8;
constexpr std::uint8_t kCloth = 9;

constexpr PaletteBlock kScenePalette = [] {
  PaletteBlock block{};
  block[kSky] = {40, 60, 120};
  block[kFrame] = {255, 255, 255};
  block[kBrick] = {180, 50, 30};
  block[kMortar] = {120, 120, 120};
  block[kWood] = {160, 110, 40};
  block[kGold] = {200, 150, 0};
  block[kGoldShine] = {255, 230, 80};
  block[kSkin] = {250, 200, 160};
  block[kCloth] = {30, 80, 220};
  return block;
}();

constexpr int kTile = 9;
using Grid = std::array<std::string_view, kTile>;
using Tile = std::array<std::int8_t, kSpriteHeader + kTile * kTile>;

constexpr std::uint8_t ColourOf(char c) {
  switch (c) {
    case 'r': return kBrick;
    case 'm': return kMortar;
    case 'l': return kWood;
    case 'g': return kGold;
    case 'y': return kGoldShine;
    case 'w': return kSkin;
    case 'b': return kCloth;
    default: return kClear;
  }
}

constexpr bool IsTileGrid(const Grid& grid) {
  for (const std::string_view row : grid) {
    if (row.size() != kTile) return false;
    for (const char c : row) {
      if (c != '.' && ColourOf(c) == kClear) return false;
    }
  }
  return true;
}

// A sprite image: width and height high byte first, then the rows.
constexpr Tile MakeTile(const Grid& grid) {
  Tile tile{0, kTile, 0, kTile};
  for (std::size_t r = 0; r < kTile; ++r) {
    for (std::size_t c = 0; c < kTile; ++c) {
      tile[kSpriteHeader + r * kTile + c] = static_cast<std::int8_t>(ColourOf(grid[r][c]));
    }
  }
  return tile;
}

constexpr Grid kBrickGrid = {
    "rrrrrrrrm",
    "rrrrrrrrm",
    "rrrrrrrrm",
    "mmmmmmmmm",
    "rrrrmrrrr",
    "rrrrmrrrr",
    "rrrrmrrrr",
    "rrrrmrrrr",
    "mmmmmmmmm",
};
constexpr Grid kLadderGrid = {
    ".l.....l.",
    ".l.....l.",
    ".lllllll.",
    ".l.....l.",
    ".l.....l.",
    ".l.....l.",
    ".lllllll.",
    ".l.....l.",
    ".l.....l.",
};
constexpr Grid kGoldGrid = {
    ".........",
    ".........",
    ".........",
    "...ggg...",
    "..gyyyg..",
    ".gyyyyyg.",
    ".ggggggg.",
    ".........",
    ".........",
};
constexpr Grid kManGrid = {
    "...ww....",
    "...ww....",
    "..bbbb...",
    ".b.bb.b..",
    "...bb....",
    "...bb....",
    "..b..b...",
    "..b..b...",
    ".bb..bb..",
};
static_assert(IsTileGrid(kBrickGrid) && IsTileGrid(kLadderGrid) && IsTileGrid(kGoldGrid) &&
              IsTileGrid(kManGrid));

constexpr Tile kBrickTile = MakeTile(kBrickGrid);
constexpr Tile kLadderTile = MakeTile(kLadderGrid);
constexpr Tile kGoldTile = MakeTile(kGoldGrid);
constexpr Tile kManTile = MakeTile(kManGrid);

// Where the scene puts things, for the test to look at.
constexpr int kFloorX = 7;
constexpr int kFloorY = 180;
constexpr int kFloorTiles = 34;
constexpr int kLadderX = kFloorX + 16 * kTile;
constexpr int kLadderTiles = 8;
constexpr int kManX = kFloorX + 10 * kTile;
constexpr int kGoldX = kFloorX + 24 * kTile;
constexpr int kStandY = kFloorY - kTile;
constexpr int kSunX1 = 260, kSunY1 = 20, kSunX2 = 290, kSunY2 = 50;

// Draws the scene into the drawing target.
inline void DrawScene() {
  DrawFillBox(0, 0, kScreenCols - 1, kScreenRows - 1, kSky);
  DrawBox(0, 0, kScreenCols - 1, kScreenRows - 1, kFrame);
  for (int i = 0; i < kFloorTiles; ++i) {
    PutSprite(kFloorX + i * kTile, kFloorY, kBrickTile.data(), kOpCopy, kNoKey);
  }
  for (int i = 1; i <= kLadderTiles; ++i) {
    PutSprite(kLadderX, kFloorY - i * kTile, kLadderTile.data(), kOpCopy, 0);
  }
  PutSprite(kGoldX, kStandY, kGoldTile.data(), kOpCopy, 0);
  PutSprite(kManX, kStandY, kManTile.data(), kOpCopy, 0);
  DrawFillBox(kSunX1, kSunY1, kSunX2, kSunY2, kGoldShine);
  DrawBox(kSunX1, kSunY1, kSunX2, kSunY2, kGold);
}

}  // namespace demo
