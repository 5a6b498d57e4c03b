#include "holes.h"

#include "game/sprites.inc"
#include "level.h"
#include "rtl/rtl.h"
#include "sound.h"
#include "sprite.h"

// The game's own sprites, by their names.
using namespace sprites;

namespace {

// The player's cell and s, the column beside him on his side.
bool can_dig(int x, int y, int s) {
  if (MAN.Posture == kFalling) return false;
  if (y > 21) return false;
  const bool brick_beside_below = Scanner(s, y + 1) == kBrick;
  const bool held = (brick_beside_below && Scanner(x, y + 1) != kEmpty) ||
                    (Scanner(x, y) == kRope && brick_beside_below);
  if (!held) return false;
  const std::int16_t beside = Scanner(s, y);
  return beside == kEmpty || beside == kHiddenLadder;
}

void dig(int s, int y) {
  DigSoundOn();
  const std::uint16_t n = AssFind();
  HoleEntry& entry = ASS[n];
  // OpenTicks before Active, the position after it: a tick in between only
  // counts the new hole down and draws nothing.
  entry.OpenTicks = kHoleOpenTicks;
  entry.Active = 1;
  entry.CellX = static_cast<std::int16_t>(s);
  entry.CellY = static_cast<std::int16_t>(y + 1);
  const int px = CellPixel(s);
  const int py = y * kCellSize;
  for (const auto* frame : {&wall1, &wall2, &wall3, &wall4, &wall5}) {
    PutSprite(px, py, frame->data(), kOpCopy, kNoKey);
    rtl::delay(50);
  }
  PutSprite(px, py, Empty_Spr.data(), kOpCopy, kNoKey);
  NoGold(entry.CellX, entry.CellY);
}

}  // namespace

void DigRule() {
  const int x = MAN.CellX;
  const int y = MAN.CellY;
  if (MAN.Facing == 0 && x >= 2 && can_dig(x, y, x - 1)) dig(x - 1, y);
  if (MAN.Facing == 1 && x <= 34 && can_dig(x, y, x + 1)) dig(x + 1, y);
}

std::uint16_t AssFind() {
  for (std::uint16_t i = 0; i < kHoles; ++i) {
    if (ASS[i].Active == 0) return i;
  }
  return 0;  // all taken: the first hole is given up
}

void AssCheck() {
  for (int i = 0; i < kHoles; ++i) {
    HoleEntry& entry = ASS[i];
    if (entry.Active != 1) continue;
    if (entry.OpenTicks > 0) --entry.OpenTicks;
    if (entry.OpenTicks == 0 && entry.Stage == 0) {
      entry.Stage = 6;
      entry.StageTicks = kStageTicks;
    }
    if (entry.OpenTicks != 0) continue;
    if (entry.StageTicks > 0) --entry.StageTicks;
    if (entry.StageTicks != 0) continue;
    const int px = CellPixel(entry.CellX);
    const int py = CellPixel(entry.CellY);
    std::uint8_t& cell = Current_Map[CellIndex(entry.CellX, entry.CellY)];
    switch (entry.Stage) {
      case 6: PutSprite(px, py, wall5.data(), kOpCopy, 0); break;
      case 5: PutSprite(px, py, wall4.data(), kOpCopy, 0); break;
      case 4: PutSprite(px, py, wall3.data(), kOpCopy, 0); break;
      case 3:
        PutSprite(px, py, wall2.data(), kOpCopy, 0);
        cell = kHalfFilled;
        break;
      case 2:
        PutSprite(px, py, wall1.data(), kOpCopy, 0);
        cell = kNearlyFilled;
        break;
      case 1:
        if (entry.CellX == MAN.CellX && entry.CellY == MAN.CellY) ManDeath = 1;
        PutSprite(px, py, wall.data(), kOpCopy, kNoKey);
        cell = kBrick;
        entry.Stage = 0;
        entry.Active = 0;
        continue;
      default: continue;
    }
    --entry.Stage;
    entry.StageTicks = kStageTicks;
  }
}
