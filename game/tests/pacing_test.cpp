// How long the moves take under the game timer, on the virtual clock. The
// pauses end early as the game expects (a 14 ms pause ends at the timer
// count's next restart, every 13.73 ms), so the figures below follow from
// those lengths and the 70 Hz retrace; the tolerance is one restart or one
// frame at the ends of each move.
#include "play_fixture.h"

namespace {

constexpr double kFrame = 14.268;    // ms, one VGA frame
constexpr double kRestart = 13.733;  // ms, the count restarts twice a tick

// Plays the attempt and gives the milliseconds from `from_ms` after the
// script's start to the return of GameLoop.
double Lasted(Play& play, const std::string& script, double from_ms) {
  const pc::Nanos start = pc::now();
  EXPECT_TRUE(pc::test_script(script));
  GameLoop();
  (void)play;
  return static_cast<double>(pc::now() - start) / 1e6 - from_ms;
}

TEST_F(Play, MovesTakeTheirTimeUnderTheGameTimer) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    const char* script;
    double from_ms;  // when the move starts
    double shortest, longest;
  } cases[] = {
      // 9 steps, each a retrace wait and a 12 ms pause: at least one frame a
      // step after the first.
      {"walk one cell", {"%.S%", "%##%"}, "100 press left\n105 release left\n102 press esc\n", 101,
       8 * kFrame, 9 * (kFrame + 12)},
      {"climb one cell", {"%.%", "%L%", "%#%"}, "100 press up\n105 release up\n102 press esc\n", 101, 8 * kFrame,
       9 * (kFrame + kRestart)},
      // 9 pauses of 14 ms, each but the first a whole restart interval.
      {"fall one cell", {"%S%", "%.%", "%.%", "%#%"}, "0.5 press esc\n", 0, 8 * kRestart, 9 * kRestart + 0.5},
      // 220 ms: 16 restarts of the count, about half.
      {"turn", {"%S%", "%#%"}, "100 press right\n105 release right\n102 press esc\n", 101, 109, 111},
  };
  for (const auto& c : cases) {
    SetUp();
    Start(c.rows);
    const double lasted = Lasted(*this, c.script, c.from_ms);
    EXPECT_GE(lasted, c.shortest) << c.name;
    EXPECT_LE(lasted, c.longest) << c.name;
    TearDown();
  }
}

TEST_F(Play, FallingOntoARefillingHoleHoldsHimUntilItIsBrick) {
  Start({"%S%", "%.%", "%#%", "%#%"});
  // The hole under his landing cell is refilling: 13 now, 14 and then brick.
  Current_Map[CellIndex(2, 3)] = kHalfFilled;
  ASS[0] = HoleEntry{1, 2, 3, 30, 5, 2};  // about 1.1 s until it is brick
  PlayScript("150 press right\n155 release right\n400 press esc\n");
  EXPECT_EQ(MAN.CellY, 2);
  EXPECT_EQ(MAN.Posture, 3) << "held in the falling posture";
  EXPECT_FALSE(Settled()) << "so he could not turn";
  EXPECT_EQ(MAN.Facing, 0);

  SetUp();
  Start({"%S%", "%.%", "%#%", "%#%"});
  Current_Map[CellIndex(2, 3)] = kHalfFilled;
  ASS[0] = HoleEntry{1, 2, 3, 30, 5, 2};
  PlayScript("2000 press esc\n");
  EXPECT_EQ(Scanner(2, 3), kBrick);
  EXPECT_EQ(MAN.Posture, 1) << "landed once it was brick";
  EXPECT_TRUE(Settled());
}

TEST_F(Play, ATurnWhileFallingErasesHimAndDrawsNothing) {
  // Falling, he climbs down onto a ladder in the same pass: settled, but still
  // in the falling posture, so a turn erases the sprite and draws none.
  Start({"%S%", "%.%", "%H%", "%#%"});
  PlayScript("0.1 press down\n130 release down\n600 press right\n605 release right\n1200 press esc\n");
  EXPECT_EQ(MAN.CellY, 3);
  EXPECT_EQ(MAN.Posture, 3);
  EXPECT_EQ(MAN.Facing, 1);
  // Only the ladder tile is left in the cell.
  const std::uint8_t* screen = pc::video_memory();
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) {
      EXPECT_EQ(screen[CellPixel(2) + c + (CellPixel(3) + r) * 320], static_cast<std::uint8_t>(lestn[4 + r * 9 + c]))
          << "pixel " << c << ", " << r;
    }
  }
}

}  // namespace
