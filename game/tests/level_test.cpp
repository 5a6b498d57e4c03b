#include "play_fixture.h"

namespace {

TEST_F(Play, TheCompiledLevelsHoldTheirGoldAndStarts) {
  const struct {
    std::uint8_t* level;
    int gold, x, y;
  } cases[] = {{map, 26, 10, 21}, {map1, 16, 28, 21}, {map3, 28, 1, 13}};
  for (const auto& c : cases) {
    DrawLevel(c.level);
    EXPECT_EQ(Gold_Num, c.gold);
    EXPECT_EQ(MAN.CellX, c.x);
    EXPECT_EQ(MAN.CellY, c.y);
    EXPECT_EQ(Scanner(c.x, c.y), kEmpty) << "the start cell holds 0";
    const std::int16_t below = Scanner(c.x, c.y + 1);
    EXPECT_TRUE(below == kBrick || below == kConcrete) << "solid ground below the start";
    EXPECT_EQ(c.level[-2], c.x);
    EXPECT_EQ(c.level[-1], c.y);
  }
  // The three are played from the same blocks: coord1 lies just before map.
  EXPECT_EQ(coord1 + 2, map);
  EXPECT_EQ(coord3 + 2, map3);
}

TEST_F(Play, EveryAttemptStartsFromTheSameMap) {
  DrawLevel(map);
  const std::vector<std::uint8_t> first(Current_Map, Current_Map + kCells);
  Current_Map[0] = kEmpty;  // play changes only the working copy
  NoGold(12, 2);
  DrawLevel(map);
  EXPECT_EQ(std::vector<std::uint8_t>(Current_Map, Current_Map + kCells), first);
  EXPECT_EQ(std::vector<std::uint8_t>(map, map + kCells), first) << "the working map is the level as stored";
}

TEST_F(Play, TilesAreDrawnAndHiddenLaddersAreNot) {
  Start({"%#x%H-$h.E", "S%%%%%%%%%"});
  EXPECT_TRUE(Shows(2, 1, wall));
  EXPECT_TRUE(Shows(3, 1, wall)) << "a false brick looks like a brick";
  EXPECT_TRUE(Shows(4, 1, beton));
  EXPECT_TRUE(Shows(5, 1, lestn));
  EXPECT_TRUE(Shows(6, 1, kanat));
  EXPECT_TRUE(Shows(7, 1, gold));
  EXPECT_TRUE(Blank(8, 1)) << "a hidden ladder looks empty";
  EXPECT_TRUE(Blank(9, 1));
  EXPECT_TRUE(Shows(10, 1, bad_lft) || Shows(10, 1, bad_rgh));
  EXPECT_TRUE(Blank(1, 2)) << "the player is drawn by the loop, not here";
  EXPECT_EQ(Gold_Num, 1);
  EXPECT_EQ(Scanner(10, 1), kEnemy) << "an enemy start stays 9";
}

TEST_F(Play, AStartCellsOwnCodeStaysForTheFirstAttemptOnly) {
  LevelData level = MakeLevel({"S$", "%%"});
  level[2] = kGold;  // the start cell stores gold
  Pal_Fade = 1;
  DrawLevel(level.data() + 2);
  EXPECT_EQ(Scanner(1, 1), kGold) << "kept in the working map";
  EXPECT_TRUE(Blank(1, 1)) << "but not drawn";
  EXPECT_EQ(Gold_Num, 1) << "nor counted";
  DrawLevel(level.data() + 2);
  EXPECT_EQ(Scanner(1, 1), kEmpty) << "the level's own cell was left at 0";
}

TEST_F(Play, MoreEnemiesThanRecordsAreDrawnWithoutOverrunningThem) {
  Start({"EEEEEEEEEE", "S.........", "%%%%%%%%%%"});
  for (int x = 1; x <= 10; ++x) {
    EXPECT_TRUE(Shows(x, 1, bad_lft) || Shows(x, 1, bad_rgh)) << "enemy " << x;
    EXPECT_EQ(Scanner(x, 1), kEnemy);
  }
  for (int i = 0; i < kEnemies; ++i) EXPECT_EQ(BAD[i].PixelX, CellPixel(i + 1)) << "record " << i;
}

TEST_F(Play, EnemiesFaceAsTheGeneratorSays) {
  Start({"E", "S", "%"});
  const bool left = Shows(1, 1, bad_lft);
  EXPECT_EQ(BAD[0].Facing, left ? 0 : 1);
  EXPECT_EQ(BAD[0].PixelY, 0);
}

TEST_F(Play, TheLevelFadesInFromWhiteOrBlack) {
  for (const int fade : {0, 1}) {
    level_ = MakeLevel({"S", "%"});
    Pal_Fade = static_cast<std::uint8_t>(fade);
    DrawLevel(level_.data() + 2);
    // After the fade the display shows the game's colours; Temp has reached
    // them from all 255 (white) or all 0 (black).
    for (std::size_t i = 0; i < kPalBytes; ++i) {
      EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(Temp)[i], static_cast<std::uint8_t>(palette[i]));
    }
    EXPECT_EQ(pc::dac()[15 * 3], 63) << "entry 15 shows white";
    EXPECT_EQ(pc::dac()[4 * 3 + 2], 32) << "entry 4's blue, 128 / 4";
  }
}

TEST(Random, IsTheGeneratorsValueScaledToN) {
  rtl::srand(1);
  // The generator gives 346, 130, 10982: times 3, divided by 32768.
  EXPECT_EQ(random(3), 0);
  EXPECT_EQ(random(3), 0);
  EXPECT_EQ(random(3), 1);
  rtl::srand(7);
  int seen[3] = {};
  for (int i = 0; i < 3000; ++i) ++seen[random(3)];
  for (const int count : seen) EXPECT_GT(count, 800);
}

}  // namespace
