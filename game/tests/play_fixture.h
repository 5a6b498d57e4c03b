// A headless machine set up as the game sets it up, and small test levels
// drawn as pictures.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/sprites.inc"
#include "gameloop.h"
#include "keyboard.h"
#include "level.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "rtl/rtl.h"
#include "platform/vga.h"
#include "screen.h"
#include "sound.h"
#include "timer.h"

using namespace sprites;

// A level picture in the game's notation (kCellGlyphs) with 'S' for the
// player's start cell (stored as empty), 'L' and 'R' for a start on a
// ladder or a rope. Rows and columns not given are concrete. A level without
// gold gets one walled-in gold cell in the bottom right corner, so that its
// exit does not open on the first pass.
inline LevelData MakeLevel(const std::vector<std::string>& rows, bool no_gold = false) {
  LevelData level{};
  level.fill(0);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      char c = '%';
      if (y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size())) c = rows[y][x];
      std::uint8_t code = kConcrete;
      if (c == 'S' || c == 'L' || c == 'R') {
        code = c == 'S' ? kEmpty : c == 'L' ? kLadder : kRope;
        level[0] = static_cast<std::uint8_t>(x + 1);
        level[1] = static_cast<std::uint8_t>(y + 1);
      } else if (const int glyph = CellCode(c); glyph >= 0) {
        code = static_cast<std::uint8_t>(glyph);
      } else {
        ADD_FAILURE() << "unknown cell '" << c << "'";
      }
      level[2 + y * kColumns + x] = code;
    }
  }
  bool any_gold = false;
  for (int i = 2; i < 2 + kCells; ++i) any_gold = any_gold || level[i] == kGold;
  if (!any_gold && !no_gold) level[2 + kCells - 1] = kGold;
  return level;
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::power_on_for_test();
    ASS = holes_.data();
    working_.fill(kBrick);
    TempMap = working_.data();
    Temp = temp_.data();
    GamePal = game_pal_.data();
    libKeyboard = 0;
    libTimer = 0;
    VornikKeyboard();
    GamesTimer(1);
    SetTimerFunc(TIMER_LOOP);
    SetDisplayMode(1);
    SetVirScreen(reinterpret_cast<std::int8_t*>(pc::video_memory()));
    Dobro = 0;
    DigSound = GoldSound = SoundSwitch = LoopPlayDigSound = 0;
    MAN = PlayerRecord{};
  }
  void TearDown() override {
    DosTimer();
    DosKeyboard();
  }

  // Sets up an attempt at a test level; a level that covers the whole screen
  // with one picture also keeps the real ones' layout.
  void Start(const std::vector<std::string>& rows, bool no_gold = false) {
    level_ = MakeLevel(rows, no_gold);
    Pal_Fade = 1;
    DrawLevel(level_.data() + 2);
  }

  // Plays the attempt with a script of key events (times from now) and
  // returns what GameLoop returned.
  bool PlayScript(const std::string& script) {
    EXPECT_TRUE(pc::test_script(script));
    return GameLoop();
  }

  // The screen's cell holds the sprite: every non-zero pixel of it is there.
  static bool Shows(int x, int y, const std::array<std::int8_t, 85>& sprite) {
    const std::uint8_t* screen = pc::video_memory();
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) {
        const auto p = static_cast<std::uint8_t>(sprite[4 + r * 9 + c]);
        if (p != 0 && screen[(CellPixel(x) + c) + (CellPixel(y) + r) * 320] != p) return false;
      }
    }
    return true;
  }
  static bool Blank(int x, int y) {
    const std::uint8_t* screen = pc::video_memory();
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) {
        if (screen[(CellPixel(x) + c) + (CellPixel(y) + r) * 320] != 0) return false;
      }
    }
    return true;
  }

  LevelData level_{};
  std::array<HoleEntry, kHoles> holes_{};
  // The working map, with two guard rows of bricks after it: a rule that read
  // below the grid would find something to stand on or dig there.
  std::array<std::uint8_t, kCells + 2 * kColumns> working_{};
  PaletteBlock temp_{};
  PaletteBlock game_pal_{};
};
