#include "level.h"

#include <algorithm>
#include <cstring>

#include "game/sprites.inc"
#include "rtl/rtl.h"
#include "screen.h"
#include "sprite.h"
#include "platform/program_image.h"

// The game's own sprites, by their names.
using namespace sprites;

namespace {

// Enemy start cells past the seventh are drawn like the others; their saved
// background has nowhere to go back to, since nothing ever erases an enemy.
EnemyRecord g_spare_enemy{};

}  // namespace

// The colours are given beside the sprites, in assets/sprites.txt.
const std::array<std::int8_t, kPalBytes> palette = kLevelPalette;

std::uint8_t* Current_Map = nullptr;
std::uint8_t* TempMap = nullptr;
std::uint16_t Gold_Num = 0;
std::uint16_t Gold_Present = 0;
std::uint8_t Exit_Open = 0;
std::uint8_t ManDeath = 0;
std::uint8_t Dobro = 0;
std::uint8_t Pal_Fade = 0;
RGBPAL* GamePal = nullptr;
RGBPAL* Temp = nullptr;
PlayerRecord MAN{};
std::array<EnemyRecord, kEnemies> BAD{};
HoleEntry* ASS = nullptr;

namespace {
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{g_spare_enemy, Current_Map, TempMap, Gold_Num, Gold_Present, Exit_Open, ManDeath,
                           Dobro, Pal_Fade, GamePal, Temp, MAN, BAD, ASS};
}  // namespace

std::int16_t Scanner(int x, int y) {
  return static_cast<std::int8_t>(Current_Map[CellIndex(x, y)]);
}

void NoGold(int x, int y) { Current_Map[CellIndex(x, y)] = kEmpty; }

void randomize() { rtl::srand(static_cast<unsigned>(rtl::time() & 0xFFFF)); }

int random(int n) {
  const std::int32_t r = rtl::rand();
  return static_cast<int>(r * static_cast<std::int32_t>(n) / 32768);
}

void PutPerson(int px, int py, const std::int8_t* sprite, std::int8_t* back) {
  // A 10 x 10 block: the cell, the first column to its right, the first row
  // below; only its first 9 rows go back.
  GetSprite(px, py, 9, 9, back);
  PutSprite(px, py, sprite, kOpCopy, 0);
}

void Repair(int px, int py, const std::int8_t* back) { PutSprite(px, py, back, kOpCopy, kNoKey); }

void DrawLevel(std::uint8_t* level) {
  ManDeath = 0;
  Gold_Num = 0;
  Gold_Present = 0;
  ClearScreen(0);
  CopyBufToPal(GamePal, palette.data());
  // The tick may cut in between any two stores: each entry is made inactive
  // before its position is zeroed, so it never acts on a half-cleared entry.
  for (int i = 0; i < kHoles; ++i) ASS[i].Active = 0;
  for (int i = 0; i < kHoles; ++i) ASS[i] = HoleEntry{};
  std::memcpy(TempMap, level, kCells);
  Current_Map = TempMap;
  MAN.Back.fill(0);
  MAN.Facing = 0;
  if (!Pal_Fade) {
    PaletteFF(Temp);
  } else {
    PaletteNull(Temp);
  }
  SetDisplayPal(Temp);
  randomize();

  const auto start_column = static_cast<std::int8_t>(level[-2]);
  const auto start_row = static_cast<std::int8_t>(level[-1]);
  level[CellIndex(start_column, start_row)] = kPlayerStart;

  int enemies = 0;
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      std::uint8_t& cell = level[CellIndex(x, y)];
      const int px = CellPixel(x);
      const int py = CellPixel(y);
      switch (cell) {
        case kBrick:
        case kFalseBrick: PutSprite(px, py, wall.data(), kOpCopy, 0); break;
        case kConcrete: PutSprite(px, py, beton.data(), kOpCopy, 0); break;
        case kLadder: PutSprite(px, py, lestn.data(), kOpCopy, 0); break;
        case kRope: PutSprite(px, py, kanat.data(), kOpCopy, 0); break;
        case kGold:
          PutSprite(px, py, gold.data(), kOpCopy, 0);
          ++Gold_Num;
          break;
        case kPlayerStart:
          MAN.CellX = static_cast<std::int16_t>(x);
          MAN.CellY = static_cast<std::int16_t>(y);
          cell = kEmpty;
          break;
        case kEnemy: {
          EnemyRecord& enemy = enemies < kEnemies ? BAD[enemies] : g_spare_enemy;
          ++enemies;
          enemy.PixelX = static_cast<std::int16_t>(px);
          enemy.PixelY = static_cast<std::int16_t>(py);
          if (random(2) == 1) {
            PutPerson(px, py, bad_lft.data(), enemy.Back.data());
            enemy.Facing = 0;
          } else {
            PutPerson(px, py, bad_rgh.data(), enemy.Back.data());
            enemy.Facing = 1;
          }
          break;
        }
        default: break;
      }
    }
  }
  PaletteMorph(Temp, GamePal);
}
