#include "holes.h"
#include "play_fixture.h"

namespace {

// A hand-made working map for the dig rule: the player stands at (x, y).
// The hole entries are packed: their fields are read as copies, never bound
// to a reference (int{...}), since they may lie at odd addresses.
class Dig : public Play {
 protected:
  void Place(const std::vector<std::string>& rows, int x, int y, std::uint8_t facing, std::uint8_t posture = 1) {
    level_ = MakeLevel(rows);
    working_.fill(kBrick);
    std::copy(level_.begin() + 2, level_.end(), working_.begin());
    Current_Map = working_.data();
    for (HoleEntry& entry : holes_) entry = HoleEntry{};
    MAN.CellX = static_cast<std::int16_t>(x);
    MAN.CellY = static_cast<std::int16_t>(y);
    MAN.Facing = facing;
    MAN.Posture = posture;
  }
};

TEST_F(Dig, DigsOnlyWhereTheRuleAllows) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    int x, y;
    std::uint8_t facing, posture;
    bool digs;
  } cases[] = {
      {"left, brick below beside", {"%..%", "%##%"}, 3, 1, 0, 1, true},
      {"right, brick below beside", {"%..%", "%##%"}, 2, 1, 1, 1, true},
      {"beside a hidden ladder", {"%h.%", "%##%"}, 3, 1, 0, 1, true},
      {"hanging on a rope, nothing below", {"%.-%", "%#.%", "%..%"}, 3, 1, 0, 2, true},
      {"falling", {"%..%", "%##%"}, 3, 1, 0, 3, false},
      {"gold beside", {"%$.%", "%##%"}, 3, 1, 0, 1, false},
      {"ladder beside", {"%H.%", "%##%"}, 3, 1, 0, 1, false},
      {"rope beside", {"%-.%", "%##%"}, 3, 1, 0, 1, false},
      {"brick beside", {"%#.%", "%##%"}, 3, 1, 0, 1, false},
      {"enemy beside", {"%E.%", "%##%"}, 3, 1, 0, 1, false},
      {"a false brick below beside", {"%..%", "%x#%"}, 3, 1, 0, 1, false},
      {"concrete below beside", {"%..%", "%%#%"}, 3, 1, 0, 1, false},
      {"an open hole below beside", {"%..%", "%.#%"}, 3, 1, 0, 1, false},
      {"on a ladder over empty", {"%.H%", "%#.%"}, 3, 1, 0, 1, false},
      {"on a ladder over a ladder", {"%.H%", "%#H%"}, 3, 1, 0, 1, true},
      {"at the left edge", {"..", "##"}, 1, 1, 0, 1, false},
      {"facing the wrong way", {"%..%", "%##%"}, 3, 1, 1, 1, false},
  };
  for (const auto& c : cases) {
    Place(c.rows, c.x, c.y, c.facing, c.posture);
    const int s = c.facing == 0 ? c.x - 1 : c.x + 1;
    const std::int16_t before = Scanner(s, c.y + 1);
    DigRule();
    EXPECT_EQ(ASS[0].Active == 1, c.digs) << c.name;
    if (c.digs) {
      EXPECT_EQ(Scanner(s, c.y + 1), kEmpty) << c.name;
      EXPECT_EQ(int{ASS[0].CellX}, s);
      EXPECT_EQ(int{ASS[0].CellY}, c.y + 1);
      EXPECT_EQ(int{ASS[0].OpenTicks}, 200);
      EXPECT_TRUE(Blank(s, c.y + 1)) << c.name;
    } else {
      EXPECT_EQ(Scanner(s, c.y + 1), before) << c.name;
    }
  }
}

TEST_F(Dig, OnTheLastRowThereIsNothingToDig) {
  std::vector<std::string> rows(22, "%..%");
  Place(rows, 3, 22, 0);  // the guard rows below the grid are bricks
  DigRule();
  EXPECT_EQ(int{ASS[0].Active}, 0);
}

TEST_F(Dig, AHoleBesideAHiddenLadderLeavesTheLadderCell) {
  Place({"%h.%", "%##%"}, 3, 1, 0);
  DigRule();
  EXPECT_EQ(Scanner(2, 1), kHiddenLadder);
  EXPECT_EQ(Scanner(2, 2), kEmpty);
}

// The refill, tick by tick from the dig: the stages act on ticks 204, 209,
// 214, 219, 224 and 229 and write 13, 14 and 1 on the last three.
TEST_F(Dig, AHoleRefillsOnItsTimeline) {
  Place({"%..%", "%##%"}, 3, 1, 0);
  Dobro = 0;  // only the test's own calls count the hole down
  DigRule();
  struct Change {
    int tick;
    std::uint8_t code;
    const std::array<std::int8_t, 85>* frame;
  };
  const Change expected[] = {{204, kEmpty, &wall5},       {209, kEmpty, &wall4},       {214, kEmpty, &wall3},
                             {219, kHalfFilled, &wall2},  {224, kNearlyFilled, &wall1}, {229, kBrick, &wall}};
  std::vector<Change> seen;
  std::vector<std::uint8_t> last_screen(pc::video_memory(), pc::video_memory() + 64000);
  for (int tick = 1; tick <= 240; ++tick) {
    AssCheck();
    const std::vector<std::uint8_t> screen(pc::video_memory(), pc::video_memory() + 64000);
    if (screen != last_screen) {
      const Change* which = nullptr;
      for (const Change& change : expected) {
        if (Shows(2, 2, *change.frame)) which = &change;
      }
      seen.push_back({tick, static_cast<std::uint8_t>(Scanner(2, 2)), which ? which->frame : nullptr});
      last_screen = screen;
    }
  }
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].tick, expected[i].tick) << "stage " << i;
    EXPECT_EQ(seen[i].code, expected[i].code) << "stage " << i;
  }
  EXPECT_TRUE(Shows(2, 2, wall));
  EXPECT_EQ(int{ASS[0].Active}, 0) << "free again";
  EXPECT_EQ(ManDeath, 0);
}

TEST_F(Dig, AHoleClosingOnThePlayerKillsHim) {
  Place({"%..%", "%##%"}, 3, 1, 0);
  DigRule();
  MAN.CellX = 2;  // he has dropped into it
  MAN.CellY = 2;
  for (int tick = 1; tick < 229; ++tick) AssCheck();
  EXPECT_EQ(ManDeath, 0) << "13 and 14 do not kill";
  AssCheck();
  EXPECT_EQ(ManDeath, 1);
}

TEST_F(Dig, AFullTableGivesUpItsFirstHole) {
  for (HoleEntry& entry : holes_) entry.Active = 1;
  EXPECT_EQ(AssFind(), 0);
  holes_[17].Active = 0;
  EXPECT_EQ(AssFind(), 17);
  holes_[3].Active = 0;
  EXPECT_EQ(AssFind(), 3);
}

TEST_F(Dig, ATakenOverEntryRefillsFromTheStageItHad) {
  Place({"%..%", "%##%"}, 3, 1, 0);
  for (HoleEntry& entry : holes_) entry.Active = 1;
  holes_[0] = HoleEntry{1, 30, 5, 0, 3, 4};  // entry 0 refilling, at stage 4
  DigRule();
  EXPECT_EQ(int{ASS[0].CellX}, 2);
  EXPECT_EQ(int{ASS[0].Stage}, 4) << "the dig leaves Stage and StageTicks";
  EXPECT_EQ(int{ASS[0].StageTicks}, 3);
  // The other 40 entries are active at position 0, 0: leave them out.
  for (int i = 1; i < kHoles; ++i) holes_[i].Active = 0;
  for (int tick = 1; tick <= 203; ++tick) AssCheck();
  EXPECT_EQ(Scanner(2, 2), kEmpty);
  EXPECT_TRUE(Shows(2, 2, wall3)) << "stage 4 draws wall3 when its ticks run out";
}

TEST_F(Play, NothingRefillsWhileDobroIsClear) {
  holes_[0] = HoleEntry{1, 2, 2, 1, 0, 0};
  Current_Map = working_.data();
  Dobro = 0;
  pc::wait_until(pc::now() + 2 * pc::kSecond);
  EXPECT_EQ(int{holes_[0].OpenTicks}, 1);
  Dobro = 1;
  pc::wait_until(pc::now() + 100 * pc::kMillisecond);
  EXPECT_EQ(int{holes_[0].OpenTicks}, 0) << "the tick runs AssCheck while play runs";
}

TEST_F(Play, DiggingInPlayOpensAHoleThePlayerCanFallInto) {
  Start({"%.S%", "%##%", "%%%%"});
  PlayScript("100 press space\n110 release space\n1000 press left\n1010 release left\n2000 press esc\n");
  EXPECT_EQ(MAN.CellX, 2);
  EXPECT_EQ(MAN.CellY, 2) << "walked left over the hole and fell in";
  EXPECT_EQ(int{ASS[0].Active}, 1);
  EXPECT_EQ(Scanner(2, 2), kEmpty);
}

}  // namespace
