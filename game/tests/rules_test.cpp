// The movement rules, a case a row: a small level, the keys, where the player
// ends up and how he stands. Every script ends with Esc, which the loop sees
// at the start of a pass once the move in progress has finished.
#include <ostream>

#include "play_fixture.h"

namespace {

struct RuleCase {
  const char* name;
  std::vector<std::string> rows;
  const char* keys;  // script lines before the final Esc
  int x, y;          // the player's cell at the end
  std::uint8_t posture;
  bool settled;
  std::uint8_t facing;
};
// A case prints as its name (in test lists and failures), not as raw bytes.
void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }


std::string Script(const char* keys) { return std::string(keys) + "3000 press esc\n"; }

const RuleCase kRules[] = {
    // The support rule, by the player's cell and the one below.
    {"stands on brick", {"%S%", "%#%"}, "", 2, 1, 1, true, 0},
    {"stands on concrete", {"%S%", "%%%"}, "", 2, 1, 1, true, 0},
    {"stands on a ladder top", {"%S%", "%H%"}, "", 2, 1, 1, true, 0},
    {"falls to the ground", {"%S%", "%.%", "%.%", "%#%"}, "", 2, 3, 1, true, 0},
    {"falls through a false brick", {"%S%", "%x%", "%.%", "%#%"}, "", 2, 3, 1, true, 0},
    {"falls through a hidden ladder", {"%S%", "%h%", "%#%"}, "", 2, 2, 1, true, 0},
    {"caught by a rope", {"%S%", "%.%", "%-%", "%.%"}, "", 2, 3, 2, true, 0},
    {"rests on a ladder", {"%S%", "%H%", "%#%"}, "100 press down\n110 release down\n", 2, 2, 1, true, 0},
    {"hangs still on a rope from the start", {"%-R-%", "%...%", "%###%"}, "", 3, 1, 0, false, 0},
    {"held over an enemy, unsettled", {"%S%", "%.%", "%E%"}, "", 2, 2, 3, false, 0},
    {"held over an enemy cannot walk", {"%.S.%", "%...%", "%#E#%"}, "100 press left\n110 release left\n", 3, 2, 3,
     false, 0},
    {"on the last row he is held", {"%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%",
                                    "%", "%", "%", "%", "%.", "%S"},
     "", 2, 22, 1, true, 0},

    // Walking and turning.
    {"walks left into empty", {"%.S%", "%##%"}, "100 press left\n110 release left\n", 2, 1, 1, true, 0},
    {"walks left onto a ladder", {"%HS%", "%##%"}, "100 press left\n110 release left\n", 2, 1, 1, true, 0},
    {"walks left into a hidden ladder", {"%hS%", "%##%"}, "100 press left\n110 release left\n", 2, 1, 1, true, 0},
    {"walks left onto a rope", {"%-S%", "%.#%", "%##%"}, "100 press left\n110 release left\n", 2, 1, 2, true, 0},
    {"walks off an edge and falls", {"%.S%", "%.#%", "%##%"}, "100 press left\n110 release left\n", 2, 2, 1, true,
     0},
    {"a brick stops him", {"%#S%", "%##%"}, "100 press left\n110 release left\n", 3, 1, 1, true, 0},
    {"concrete stops him", {"%%S%", "%##%"}, "100 press left\n110 release left\n", 3, 1, 1, true, 0},
    {"a false brick stops him", {"%xS%", "%##%"}, "100 press left\n110 release left\n", 3, 1, 1, true, 0},
    {"an enemy stops him", {"%ES%", "%##%"}, "100 press left\n110 release left\n", 3, 1, 1, true, 0},
    {"the left edge stops him", {"S.", "##"}, "100 press left\n110 release left\n", 1, 1, 1, true, 0},
    {"facing left, right only turns", {"%S.%", "%##%"}, "100 press right\n110 release right\n", 2, 1, 1, true, 1},
    {"turned, right then walks", {"%S..%", "%###%"},
     "100 press right\n110 release right\n500 press right\n510 release right\n", 3, 1, 1, true, 1},
    {"a held key walks on and on", {"%S...%", "%####%"}, "100 press right\n1500 release right\n", 5, 1, 1, true, 1},
    {"turns on a rope", {"%S%", "%.%", "%-%", "%.%"}, "400 press right\n410 release right\n", 2, 3, 2, true, 1},

    // Climbing up and down.
    {"climbs up a ladder", {"%.%", "%H%", "%L%", "%#%"}, "100 press up\n110 release up\n", 2, 2, 1, true, 0},
    {"climbs up into a rope", {"%-%", "%L%", "%#%"}, "100 press up\n110 release up\n", 2, 1, 1, true, 0},
    {"climbs up into empty", {"%.%", "%L%", "%#%"}, "100 press up\n110 release up\n", 2, 1, 1, true, 0},
    {"a brick above stops the climb", {"%#%", "%L%", "%#%"}, "100 press up\n110 release up\n", 2, 2, 1, true, 0},
    {"no climbing off the top row", {"%L%", "%#%"}, "100 press up\n110 release up\n", 2, 1, 1, true, 0},
    {"no climbing up from empty", {"%H%", "%S%", "%#%"}, "100 press up\n110 release up\n", 2, 2, 1, true, 0},
    {"climbs down a ladder", {"%S%", "%H%", "%H%", "%#%"}, "100 press down\n110 release down\n"
                                                          "400 press down\n410 release down\n",
     2, 3, 1, true, 0},
    {"drops from a rope", {"%-S%", "%.#%", "%.%", "%#%"}, "100 press left\n110 release left\n"
                                                         "400 press down\n410 release down\n",
     2, 3, 1, true, 0},
    {"no drop from a rope onto a hidden ladder", {"%-S%", "%h#%", "%#%"}, "100 press left\n110 release left\n"
                                                                        "400 press down\n410 release down\n",
     2, 1, 2, true, 0},
    {"no drop from a rope onto gold", {"%-S%", "%$#%", "%#%"}, "100 press left\n110 release left\n"
                                                             "400 press down\n410 release down\n",
     2, 1, 2, true, 0},
    {"climbs down from a rope onto a ladder", {"%-S%", "%H#%", "%H%", "%#%"},
     "100 press left\n110 release left\n400 press down\n410 release down\n", 2, 2, 2, true, 0},
    {"drops off a ladder's foot into a pit", {"%S%", "%H%", "%.%", "%#%"},
     "100 press down\n110 release down\n400 press down\n410 release down\n", 2, 3, 1, true, 0},
};

class Rules : public Play, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rules, EndWhereTheTableSays) {
  const RuleCase& c = GetParam();
  Start(c.rows);
  EXPECT_FALSE(PlayScript(Script(c.keys)));
  EXPECT_EQ(MAN.CellX, c.x);
  EXPECT_EQ(MAN.CellY, c.y);
  if (c.posture != 0) {
    EXPECT_EQ(MAN.Posture, c.posture);
  }
  EXPECT_EQ(Settled(), c.settled);
  EXPECT_EQ(MAN.Facing, c.facing);
  EXPECT_EQ(Dobro, 0) << "Esc clears Dobro";
}

INSTANTIATE_TEST_SUITE_P(Table, Rules, ::testing::ValuesIn(kRules), [](const ::testing::TestParamInfo<RuleCase>& param) {
  std::string name = param.param.name;
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
});

struct DrawnCase {
  const char* name;
  std::vector<std::string> rows;
  const char* keys;
  int x, y;
  std::vector<const std::array<std::int8_t, 85>*> any_of;  // one of these shows there
};
void PrintTo(const DrawnCase& c, std::ostream* out) { *out << c.name; }


const DrawnCase kDrawn[] = {
    {"standing facing left", {"%S%", "%#%"}, "", 2, 1, {&man_lft}},
    {"standing facing right", {"%S%", "%#%"}, "100 press right\n110 release right\n", 2, 1,
     {&man_rgh, &man_rgh1, &man_rgh2}},
    {"caught by a rope", {"%S%", "%.%", "%-%", "%.%"}, "", 2, 3, {&manknt1l}},
    {"on a ladder", {"%S%", "%H%", "%#%"}, "100 press down\n110 release down\n", 2, 2, {&man_up1, &man_up2, &man_up3}},
    {"resting on a ladder", {"%L%", "%#%"}, "", 2, 1, {&man_up2}},
    {"held falling over an enemy", {"%S%", "%.%", "%E%"}, "", 2, 2, {&mandown}},
    {"walked left", {"%.S%", "%##%"}, "100 press left\n110 release left\n", 2, 1, {&man_lft, &man_lft1, &man_lft2}},
    {"walked onto a rope", {"%-S%", "%.#%", "%##%"}, "100 press left\n110 release left\n", 2, 1,
     {&manknt1l, &manknt2l, &manknt3l}},
};

class Drawn : public Play, public ::testing::WithParamInterface<DrawnCase> {};

TEST_P(Drawn, TheSpriteMatchesHowHeStands) {
  const DrawnCase& c = GetParam();
  Start(c.rows);
  PlayScript(Script(c.keys));
  bool shown = false;
  for (const auto* sprite : c.any_of) shown = shown || Shows(c.x, c.y, *sprite);
  EXPECT_TRUE(shown);
}

INSTANTIATE_TEST_SUITE_P(Table, Drawn, ::testing::ValuesIn(kDrawn),
                         [](const ::testing::TestParamInfo<DrawnCase>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST_F(Play, AFallErasesHimWhereHeFellFrom) {
  Start({"%S%", "%.%", "%-%", "%.%"});
  PlayScript(Script(""));
  EXPECT_TRUE(Blank(2, 1));
  EXPECT_TRUE(Blank(2, 2));
}

TEST_F(Play, AStartOnARopeShowsOnlyWithTheFirstMove) {
  Start({"%.R-%", "%...%", "%###%"});
  PlayScript(Script(""));
  EXPECT_TRUE(Blank(3, 1)) << "not drawn by the support rule";
  EXPECT_TRUE(Shows(4, 1, kanat));
}

}  // namespace
