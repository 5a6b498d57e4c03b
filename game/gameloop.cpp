#include "gameloop.h"

#include "game/sprites.inc"
#include "holes.h"
#include "keyboard.h"
#include "level.h"
#include "rtl/rtl.h"
#include "screen.h"
#include "sound.h"
#include "sprite.h"
#include "platform/program_image.h"

// The game's own sprites, by their names.
using namespace sprites;

namespace {

// The three notes of the opening exit, in hertz.
constexpr std::array<std::uint16_t, 3> kExitNotes = {900, 905, 906};

// Key codes the loop tests.
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyLeft = 172;
constexpr std::uint8_t kKeyUp = 173;
constexpr std::uint8_t kKeyRight = 174;
constexpr std::uint8_t kKeyDown = 175;
constexpr std::uint8_t kKeySpace = 32;

bool settled = false;
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{settled};

// The movement routines, defined below the rules that use them.
void MovePersonLR(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step);
void MovePersonUD(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step);
void PutRandomPerson(int px, int py, std::uint16_t n, const std::int8_t* f1, const std::int8_t* f2,
                     const std::int8_t* f3, std::int8_t* back);
void Padenie();

int px() { return CellPixel(MAN.CellX); }
int py() { return CellPixel(MAN.CellY); }
std::int8_t* back() { return MAN.Back.data(); }

bool passable_empty(std::int16_t code) { return code == kEmpty || code == kFalseBrick || code == kHiddenLadder; }

// The frames of one direction.
struct Side {
  int dx;
  std::uint8_t facing;
  const std::int8_t* walk[3];
  const std::int8_t* rope[3];
};
const Side kLeft = {-1, 0, {man_lft.data(), man_lft1.data(), man_lft2.data()},
                    {manknt1l.data(), manknt2l.data(), manknt3l.data()}};
const Side kRight = {+1, 1, {man_rgh.data(), man_rgh1.data(), man_rgh2.data()},
                     {manknt1r.data(), manknt2r.data(), manknt3r.data()}};
const std::int8_t* const kClimb[3] = {man_up1.data(), man_up2.data(), man_up3.data()};

// After the way in, the gold cell is blanked under the player, who is drawn
// there over the blank, and the gold leaves the map.
void take_gold_here() {
  PutSprite(px(), py(), Empty_Spr.data(), kOpCopy, kNoKey);
}

void open_exit() {
  ++Gold_Present;  // so that the test of the pass holds once per attempt
  Exit_Open = 1;
  for (const std::uint16_t note : kExitNotes) {
    rtl::sound(note);
    rtl::delay(150);
    rtl::nosound();
  }
  for (int y = 1; y <= kRows; ++y) {
    for (int x = 1; x <= kColumns; ++x) {
      if (Scanner(x, y) != kHiddenLadder) continue;
      PutSprite(CellPixel(x), CellPixel(y), lestn.data(), kOpCopy, kNoKey);
      Current_Map[CellIndex(x, y)] = kLadder;
    }
  }
  settled = false;
}

void completion_tune() {
  for (unsigned f = 900; f <= 940; f += 5) {
    rtl::sound(f);
    rtl::delay(50);
    rtl::sound(f - 600);
    rtl::delay(40);
    rtl::nosound();
  }
}

void support_rule() {
  const std::int16_t c = Scanner(MAN.CellX, MAN.CellY);
  if (c == kLadder) {
    if (!settled) {
      Repair(px(), py(), back());
      PutPerson(px(), py(), man_up2.data(), back());
      settled = true;
      MAN.Posture = kUpright;
    }
    return;
  }
  if (!(c == kEmpty || c == kFalseBrick || c == kHiddenLadder || c == kGold)) return;
  if (MAN.CellY == kRows) {  // nothing below the last row holds or drops him
    settled = true;
    MAN.Posture = kUpright;
    return;
  }
  const std::int16_t b = Scanner(MAN.CellX, MAN.CellY + 1);
  if (b == kBrick || b == kConcrete || b == kLadder) {
    if (!settled) {
      WaitDisplayVrt();
      Repair(px(), py(), back());
      PutPerson(px(), py(), MAN.Facing ? man_rgh.data() : man_lft.data(), back());
      settled = true;
      MAN.Posture = kUpright;
    }
  } else if (passable_empty(b)) {
    Padenie();
    ++MAN.CellY;
    PutPerson(px(), py(), mandown.data(), back());
    settled = false;
    MAN.Posture = kFalling;
  } else if (b == kRope) {
    Padenie();
    ++MAN.CellY;
    PutPerson(px(), py(), MAN.Facing ? manknt1r.data() : manknt1l.data(), back());
    settled = true;
    MAN.Posture = kOnRope;
  } else if (b == kGold) {
    GoldSoundOn();
    ++Gold_Present;
    Padenie();
    ++MAN.CellY;
    PutPerson(px(), py(), mandown.data(), back());
    Repair(px(), py(), back());
    take_gold_here();
    PutPerson(px(), py(), mandown.data(), back());
    NoGold(MAN.CellX, MAN.CellY);
    settled = false;
    MAN.Posture = kFalling;
  }
  // Above a code over 7 he hangs where he is, unsettled.
}

void walk(const Side& side, const std::int8_t* const frames[3], std::uint8_t posture) {
  Repair(px(), py(), back());
  MovePersonLR(px(), py(), frames[0], frames[1], frames[2], back(), static_cast<std::int8_t>(side.dx));
  MAN.CellX = static_cast<std::int16_t>(MAN.CellX + side.dx);
  PutRandomPerson(px(), py(), 3, frames[0], frames[1], frames[2], back());
  MAN.Facing = side.facing;
  MAN.Posture = posture;
  ResetKeyChars();
}

void walk_or_turn(const Side& side) {
  if (!settled) return;
  const bool room = side.dx < 0 ? MAN.CellX >= 2 : MAN.CellX <= 34;
  if (MAN.Facing == side.facing && room) {
    const int nx = MAN.CellX + side.dx;
    const std::int16_t n = Scanner(nx, MAN.CellY);
    if (n == kEmpty || n == kLadder || n == kHiddenLadder) {
      walk(side, side.walk, kUpright);
    } else if (n == kRope) {
      walk(side, side.rope, kOnRope);
    } else if (n == kGold && MAN.CellY < kRows && Scanner(nx, MAN.CellY + 1) == kFalseBrick) {
      // He steps onto the gold but it stays: the false brick lets him fall
      // through on the next pass, and the gold can be taken later from above.
      walk(side, side.walk, kUpright);
      settled = false;
    } else if (n == kGold) {
      GoldSoundOn();
      ++Gold_Present;
      Repair(px(), py(), back());
      MovePersonLR(px(), py(), side.walk[0], side.walk[1], side.walk[2], back(), static_cast<std::int8_t>(side.dx));
      MAN.CellX = static_cast<std::int16_t>(nx);
      take_gold_here();
      PutRandomPerson(px(), py(), 3, side.walk[0], side.walk[1], side.walk[2], back());
      NoGold(MAN.CellX, MAN.CellY);
      MAN.Facing = side.facing;
      MAN.Posture = kUpright;
      ResetKeyChars();
    }
  }
  if (settled && MAN.Facing != side.facing) {
    // Facing the other way he only turns; a held key walks on a later pass.
    Repair(px(), py(), back());
    if (MAN.Posture == kUpright) {
      PutRandomPerson(px(), py(), 3, side.walk[0], side.walk[1], side.walk[2], back());
    } else if (MAN.Posture == kOnRope) {
      PutRandomPerson(px(), py(), 3, side.rope[0], side.rope[1], side.rope[2], back());
    }
    MAN.Facing = side.facing;
    ResetKeyChars();
    rtl::delay(220);
    ResetKeyChars();
  }
}

void climb_up_rule() {
  if (Scanner(MAN.CellX, MAN.CellY) != kLadder || MAN.CellY <= 1) return;
  const std::int16_t a = Scanner(MAN.CellX, MAN.CellY - 1);
  const bool gold = a == kGold;
  if (!(a == kEmpty || a == kLadder || a == kRope || a == kHiddenLadder || gold)) return;
  if (gold) {
    GoldSoundOn();
    ++Gold_Present;
  }
  Repair(px(), py(), back());
  MovePersonUD(px(), py(), kClimb[0], kClimb[1], kClimb[2], back(), -1);
  --MAN.CellY;
  if (gold) take_gold_here();
  PutRandomPerson(px(), py(), 3, kClimb[0], kClimb[1], kClimb[2], back());
  if (gold) NoGold(MAN.CellX, MAN.CellY);
  settled = true;
  ResetKeyChars();
}

void drop() {
  Padenie();
  ++MAN.CellY;
  PutPerson(px(), py(), mandown.data(), back());
  settled = false;
  ResetKeyChars();
}

void climb_down() {
  Repair(px(), py(), back());
  MovePersonUD(px(), py(), kClimb[2], kClimb[1], kClimb[0], back(), +1);
  ++MAN.CellY;
  PutRandomPerson(px(), py(), 3, kClimb[0], kClimb[1], kClimb[2], back());
  settled = true;
  ResetKeyChars();
}

void drop_into_gold() {
  GoldSoundOn();
  ++Gold_Present;
  Repair(px(), py(), back());
  MovePersonUD(px(), py(), mandown.data(), mandown.data(), mandown.data(), back(), +1);
  ++MAN.CellY;
  take_gold_here();
  PutPerson(px(), py(), mandown.data(), back());
  NoGold(MAN.CellX, MAN.CellY);
  settled = false;
  ResetKeyChars();
}

void down_rule() {
  if (MAN.CellY == kRows) return;
  const std::int16_t c = Scanner(MAN.CellX, MAN.CellY);
  const std::int16_t b = Scanner(MAN.CellX, MAN.CellY + 1);
  if (c == kEmpty || c == kLadder) {
    if (b == kEmpty || b == kFalseBrick || b == kHiddenLadder) {
      drop();
    } else if (b == kLadder) {
      climb_down();
    } else if (b == kGold) {
      drop_into_gold();
    }
  } else if (c == kRope) {
    // From a rope he cannot drop onto a hidden ladder or onto gold.
    if (b == kEmpty || b == kFalseBrick) {
      drop();
    } else if (b == kLadder) {
      climb_down();
    }
  }
}

}  // namespace

namespace {

// Nine one-pixel steps, three with each frame: drawn, shown at the next
// retrace, held for the pause, erased.
void move_person(int px, int py, const std::int8_t* const frames[3], std::int8_t* back, int dx, int dy,
                 unsigned pause_ms) {
  for (int f = 0; f < 3; ++f) {
    for (int i = 0; i < 3; ++i) {
      px += dx;
      py += dy;
      PutPerson(px, py, frames[f], back);
      WaitDisplayVrt();
      rtl::delay(pause_ms);
      Repair(px, py, back);
    }
  }
}

void MovePersonLR(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step) {
  const std::int8_t* const frames[3] = {f1, f2, f3};
  move_person(px, py, frames, back, step, 0, 12);
}

void MovePersonUD(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step) {
  const std::int8_t* const frames[3] = {f1, f2, f3};
  move_person(px, py, frames, back, 0, step, 16);
}

void PutRandomPerson(int px, int py, std::uint16_t n, const std::int8_t* f1, const std::int8_t* f2,
                     const std::int8_t* f3, std::int8_t* back) {
  switch (random(n) + 1) {
    case 1: PutPerson(px, py, f1, back); break;
    case 2: PutPerson(px, py, f2, back); break;
    case 3: PutPerson(px, py, f3, back); break;
    default: break;
  }
}

void Padenie() {
  const int x = px();
  int y = py();
  Repair(x, y, back());
  for (int i = 0; i < 9; ++i) {
    ++y;
    PutPerson(x, y, mandown.data(), back());
    rtl::delay(14);
    Repair(x, y, back());
  }
}

}  // namespace

bool Settled() { return settled; }

bool GameLoop() {
  settled = false;
  Dobro = 1;
  Exit_Open = 0;
  for (;;) {
    if (GetKey(kKeyEsc)) {
      rtl::nosound();
      Dobro = 0;
      return false;
    }
    if (ManDeath) return true;
    if (Gold_Present == Gold_Num) open_exit();
    if (Exit_Open && MAN.CellY == 1) {
      completion_tune();
      return true;
    }
    support_rule();
    if (GetKey(kKeyLeft)) walk_or_turn(kLeft);
    if (GetKey(kKeyRight)) walk_or_turn(kRight);
    if (GetKey(kKeyUp)) climb_up_rule();
    if (GetKey(kKeyDown)) down_rule();
    if (GetKey(kKeySpace)) DigRule();
  }
}
