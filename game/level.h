// The level model: cell codes, the compiled-in levels, the play-state that the
// loop, the holes and the tick share, and setting up an attempt.
#pragma once

#include <array>
#include <cstdint>

#include "palette.h"

// The grid: 35 columns by 22 rows of 9 x 9 cells; cell (x, y), both from 1,
// lies at index x + 35 * y - 36 and at pixel ((x - 1) * 9, (y - 1) * 9).
constexpr int kColumns = 35;
constexpr int kRows = 22;
constexpr int kCells = kColumns * kRows;
constexpr int kCellSize = 9;

// The map index of cell (x, y).
constexpr int CellIndex(int x, int y) { return x + kColumns * y - 36; }

// Cell codes. Every code above 7 is solid for every movement rule.
constexpr std::uint8_t kEmpty = 0;
constexpr std::uint8_t kBrick = 1;
constexpr std::uint8_t kFalseBrick = 2;
constexpr std::uint8_t kConcrete = 3;
constexpr std::uint8_t kLadder = 4;
constexpr std::uint8_t kRope = 5;
constexpr std::uint8_t kHiddenLadder = 6;
constexpr std::uint8_t kGold = 7;
constexpr std::uint8_t kPlayerStart = 8;
constexpr std::uint8_t kEnemy = 9;
constexpr std::uint8_t kHalfFilled = 13;
constexpr std::uint8_t kNearlyFilled = 14;

// The levels drawn as text, a character a cell: the compiled-in levels are
// written so, and the tests draw theirs the same way.
struct CellGlyph {
  char glyph;
  std::uint8_t code;
};
constexpr std::array<CellGlyph, 9> kCellGlyphs = {{
    {'.', kEmpty},
    {'#', kBrick},
    {'x', kFalseBrick},
    {'%', kConcrete},
    {'H', kLadder},
    {'-', kRope},
    {'h', kHiddenLadder},
    {'$', kGold},
    {'E', kEnemy},
}};

// The code a glyph stands for; -1 for a character that is none.
constexpr int CellCode(char glyph) {
  for (const CellGlyph& g : kCellGlyphs) {
    if (g.glyph == glyph) return g.code;
  }
  return -1;
}

// A level: start column, start row (signed bytes), then the 770 cells.
using LevelData = std::array<std::uint8_t, 2 + kCells>;
extern LevelData level1, level2, level3;
extern std::uint8_t* const coord1;
extern std::uint8_t* const map;
extern std::uint8_t* const coord2;
extern std::uint8_t* const map1;
extern std::uint8_t* const coord3;
extern std::uint8_t* const map3;

// The game's colours; sprites use entries 0 to 15, 0 is the background.
extern const std::array<std::int8_t, kPalBytes> palette;

struct PlayerRecord {
  std::int16_t CellX;
  std::int16_t CellY;
  std::array<std::int8_t, 729> Back;  // the screen saved under the sprite
  std::uint8_t Facing;                // 0 left, 1 right
  std::uint8_t Posture;               // kUpright, kOnRope or kFalling
};
constexpr std::uint8_t kUpright = 1;
constexpr std::uint8_t kOnRope = 2;
constexpr std::uint8_t kFalling = 3;

struct EnemyRecord {
  std::int16_t PixelX;
  std::int16_t PixelY;
  std::array<std::int8_t, 729> Back;
  std::uint8_t Facing;  // 0 drawn with bad_lft, 1 with bad_rgh
};
constexpr int kEnemies = 7;

// One entry of the hole table: 10 bytes, the fields in this order.
#pragma pack(push, 1)
struct HoleEntry {
  std::uint8_t Active;
  std::int16_t CellX;
  std::int16_t CellY;
  std::uint16_t OpenTicks;
  std::uint16_t StageTicks;
  std::uint8_t Stage;
};
#pragma pack(pop)
static_assert(sizeof(HoleEntry) == 10, "a hole entry is 10 bytes");
constexpr int kHoles = 41;

extern std::uint8_t* Current_Map;
extern std::uint8_t* TempMap;
extern std::uint16_t Gold_Num;
extern std::uint16_t Gold_Present;
extern std::uint8_t Exit_Open;
extern std::uint8_t ManDeath;
extern std::uint8_t Dobro;
extern std::uint8_t Pal_Fade;
extern RGBPAL* GamePal;
extern RGBPAL* Temp;
extern PlayerRecord MAN;
extern std::array<EnemyRecord, kEnemies> BAD;
extern HoleEntry* ASS;

// Sets up an attempt at the level whose first cell `level` points at.
void DrawLevel(std::uint8_t* level);
std::int16_t Scanner(int x, int y);
void NoGold(int x, int y);

void randomize();
int random(int n);

void PutPerson(int px, int py, const std::int8_t* sprite, std::int8_t* back);
void Repair(int px, int py, const std::int8_t* back);

// Pixel position of a cell.
constexpr int CellPixel(int cell) { return (cell - 1) * kCellSize; }
