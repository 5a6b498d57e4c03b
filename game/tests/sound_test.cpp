#include "platform/speaker.h"
#include "play_fixture.h"

namespace {

// What the speaker sounds after each of a run of ticks, 0 for silence.
std::vector<int> TicksHeard(int ticks) {
  std::vector<int> heard;
  for (int i = 0; i < ticks; ++i) {
    TIMER_LOOP();
    pc::speaker_settle();
    heard.push_back(static_cast<int>(pc::speaker_hz() + 0.5));
  }
  return heard;
}

class Sounds : public Play {
 protected:
  void SetUp() override {
    Play::SetUp();
    DosTimer();  // the test plays the ticks itself
    Dobro = 1;
    Current_Map = working_.data();
  }
};

TEST_F(Sounds, EachEffectPlaysOneStepATick) {
  const struct {
    const char* name;
    bool dig, gold;
    std::vector<int> heard;
  } cases[] = {
      // The divisors 1193181 div f give these pitches.
      {"dig", true, false, {20, 30, 60, 0, 0}},
      {"gold", false, true, {1000, 0, 0}},
      {"dig and gold before the same tick", true, true, {1000, 0, 60, 0}},
  };
  for (const auto& c : cases) {
    DigSound = GoldSound = 0;
    if (c.dig) DigSoundOn();
    if (c.gold) GoldSoundOn();
    EXPECT_EQ(TicksHeard(static_cast<int>(c.heard.size())), c.heard) << c.name;
    EXPECT_EQ(DigSound, 0) << c.name;
    EXPECT_EQ(GoldSound, 0) << c.name;
  }
}

TEST_F(Sounds, ARepeatedRequestStartsOrKeepsTheSound) {
  DigSoundOn();
  EXPECT_EQ(TicksHeard(2), (std::vector<int>{20, 30}));
  DigSoundOn();  // dug again: from the first note, in full
  EXPECT_EQ(TicksHeard(4), (std::vector<int>{20, 30, 60, 0}));

  GoldSoundOn();
  EXPECT_EQ(TicksHeard(1), (std::vector<int>{1000}));
  GoldSoundOn();  // after the tone came on: one tick more
  EXPECT_EQ(TicksHeard(3), (std::vector<int>{1000, 0, 0}));
}

TEST_F(Sounds, NothingPlaysWhileDobroIsClear) {
  Dobro = 0;
  DigSoundOn();
  GoldSoundOn();
  EXPECT_EQ(TicksHeard(3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(DigSound, 1) << "the request waits";
}

TEST_F(Play, GoldIsTakenInEachWayWithItsTone) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    const char* keys;
    int x, y;
  } cases[] = {
      {"walking", {"%$S%", "%##%"}, "100 press left\n110 release left\n", 2, 1},
      {"walking on the last row", {"%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%", "%",
                                   "%", "%", "%", "%", "%", "%", "%$S"},
       "100 press left\n110 release left\n", 2, 22},
      {"climbing", {"%$%", "%L%", "%#%"}, "100 press up\n110 release up\n", 2, 1},
      {"dropping", {"%L%", "%$%", "%#%"}, "100 press down\n110 release down\n", 2, 2},
      {"falling", {"%S%", "%$%", "%#%"}, "", 2, 2},
  };
  for (const auto& c : cases) {
    SetUp();
    level_ = MakeLevel(c.rows);
    level_[2 + kCells - 1] = kGold;  // a second, walled-in gold keeps the exit shut
    Pal_Fade = 1;
    DrawLevel(level_.data() + 2);
    ASSERT_EQ(Gold_Num, 2) << c.name;
    PlayScript(std::string(c.keys) + "2000 press esc\n");
    EXPECT_EQ(MAN.CellX, c.x) << c.name;
    EXPECT_EQ(MAN.CellY, c.y) << c.name;
    EXPECT_EQ(Gold_Present, 1) << c.name;
    EXPECT_EQ(Scanner(c.x, c.y), kEmpty) << c.name;
    int tones = 0;
    for (const std::string& line : pc::test_trace()) tones += line.find(" speaker 1000.2") != std::string::npos;
    EXPECT_EQ(tones, 1) << c.name;
    TearDown();
  }
}

TEST_F(Play, GoldOverAFalseBrickIsNotTakenByWalking) {
  Start({"%.$S%", "%#x#%", "%...%", "%###%"});
  PlayScript("100 press left\n110 release left\n1500 press esc\n");
  EXPECT_EQ(Gold_Present, 0);
  EXPECT_EQ(Scanner(3, 1), kGold) << "the gold stays";
  EXPECT_TRUE(Shows(3, 1, gold));
  EXPECT_EQ(MAN.CellX, 3);
  EXPECT_EQ(MAN.CellY, 3) << "he fell through the false brick";
}

// The trace's speaker lines, without their times.
std::vector<std::string> SpeakerLines() {
  std::vector<std::string> lines;
  for (const std::string& line : pc::test_trace()) {
    const auto at = line.find(" speaker ");
    if (at != std::string::npos) lines.push_back(line.substr(at + 9));
  }
  return lines;
}

std::string Pitch(unsigned hz) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1193182.0 / (1193181 / hz));
  return text;
}

TEST_F(Play, TheExitOpensOnceWithItsNotesAndItsLadders) {
  Start({"%h.%", "%h$S", "%###"});
  EXPECT_TRUE(Blank(2, 1));
  PlayScript("100 press left\n110 release left\n2000 press left\n2010 release left\n3000 press esc\n");
  EXPECT_EQ(Exit_Open, 1);
  EXPECT_EQ(Gold_Present, Gold_Num + 1) << "one more, so that it opens once";
  EXPECT_EQ(Scanner(2, 1), kLadder);
  EXPECT_EQ(Scanner(2, 2), kLadder);
  EXPECT_TRUE(Shows(2, 1, lestn));
  // The gold tone, then the three notes; a note follows the last one's off
  // within microseconds, which the speaker never shows as a silence.
  const std::vector<std::string> expected = {Pitch(1000), "off", Pitch(900), Pitch(905), Pitch(906), "off"};
  EXPECT_EQ(SpeakerLines(), expected);
}

TEST_F(Play, ReachingRowOneThroughTheOpenExitCompletesTheLevel) {
  Start({"%.%%", "%H%%", "%H$S", "%###"});
  EXPECT_TRUE(PlayScript("100 press left\n110 release left\n1000 press left\n1010 release left\n"
                         "2000 press up\n4000 release up\n9000 press esc\n"));
  pc::speaker_settle();  // the last off takes effect with the next port access
  EXPECT_EQ(MAN.CellX, 2);
  EXPECT_EQ(MAN.CellY, 1);
  EXPECT_EQ(Exit_Open, 1);
  std::vector<std::string> tune;
  for (unsigned f = 900; f <= 940; f += 5) tune.insert(tune.end(), {Pitch(f), Pitch(f - 600)});
  tune.push_back("off");
  const std::vector<std::string> lines = SpeakerLines();
  ASSERT_GE(lines.size(), tune.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(tune.size()), lines.end()), tune);
}

TEST_F(Play, RowOneBeforeTheExitOpensIsNoCompletion) {
  Start({"%.%", "%H%", "%L$", "%##"});
  EXPECT_FALSE(PlayScript("100 press up\n1000 release up\n2000 press esc\n"));
  EXPECT_EQ(MAN.CellY, 1);
  EXPECT_EQ(Exit_Open, 0);
}

TEST_F(Play, OpeningTheExitWhileInRowOneCompletesOnTheSamePass) {
  Start({"%S$%", "%##%"});
  EXPECT_TRUE(PlayScript("100 press right\n110 release right\n1000 press right\n1010 release right\n"
                         "9000 press esc\n"));
  EXPECT_EQ(MAN.CellX, 3);
}

TEST_F(Play, ALevelWithoutGoldOpensAtOnceAndCompletesFromRowOne) {
  Start({"%S%", "%#%"}, /*no_gold=*/true);
  EXPECT_EQ(Gold_Num, 0);
  EXPECT_TRUE(PlayScript("5000 press esc\n")) << "opened and completed on the first pass";
  EXPECT_EQ(Exit_Open, 1);
}

TEST_F(Play, EscAndDeathAreSeenAtTheStartOfAPass) {
  Start({"%S..%", "%###%"});
  PlayScript("100 press right\n105 press esc\n");
  EXPECT_EQ(MAN.Facing, 1) << "the turn in progress finished first";
  EXPECT_EQ(pc::speaker_hz(), 0) << "Esc leaves the speaker off";

  SetUp();
  Start({"%S%", "%#%"});
  ManDeath = 1;
  EXPECT_TRUE(PlayScript("5000 press esc\n"));
  EXPECT_EQ(Dobro, 1) << "a death leaves the tick running";
}

}  // namespace
