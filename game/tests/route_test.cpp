// The three compiled-in levels played through by the key scripts kept in
// tests/routes: every gold taken, the exit open, the player in row 1, alive.
// Each route is played from several phases of the timer tick and the
// retrace, so that it does not depend on where they stand when the attempt
// begins.
#include <fstream>
#include <string>

#include "play_fixture.h"
#include "support/files.h"

namespace {

struct Route {
  const char* file;
  std::uint8_t* map;
  std::uint8_t fade;  // as the game plays the level: the first from white
  std::uint16_t gold;
};

std::string ReadRoute(const char* file) {
  const std::string path = std::string(ZINDREL_ROUTES_DIR) + "/" + file;
  EXPECT_TRUE(std::ifstream(path).good()) << file;
  return ReadFile(path);
}

// The gold tone sounds once for every gold taken.
int GoldTones() {
  int tones = 0;
  const std::string tone = " speaker 1000.2";
  for (const std::string& line : pc::test_trace()) {
    if (line.size() >= tone.size() && line.compare(line.size() - tone.size(), tone.size(), tone) == 0) ++tones;
  }
  return tones;
}

TEST_F(Play, EachLevelIsCompletedByItsRoute) {
  const Route routes[] = {
      {"level1.script", map, 0, 26},
      {"level2.script", map1, 1, 16},
      {"level3.script", map3, 1, 28},
  };
  // Offsets in ms before the attempt starts: spread over a tick (27.5 ms)
  // and a frame (14.3 ms).
  const double phases[] = {0.0, 3.1, 6.9, 10.4, 13.7, 17.2, 21.0, 24.6};
  for (const Route& route : routes) {
    const std::string script = ReadRoute(route.file);
    ASSERT_FALSE(script.empty()) << route.file;
    for (const double phase : phases) {
      SetUp();
      Pal_Fade = route.fade;
      DrawLevel(route.map);
      ASSERT_EQ(Gold_Num, route.gold) << route.file;
      pc::wait_until(pc::now() + static_cast<pc::Nanos>(phase * 1e6));
      const pc::Nanos start = pc::now();
      ASSERT_TRUE(pc::test_script(script)) << route.file;
      const bool ended = GameLoop();
      const double seconds = static_cast<double>(pc::now() - start) / 1e9;
      SCOPED_TRACE(std::string(route.file) + " from phase " + std::to_string(phase) + " ms, ended after " +
                   std::to_string(seconds) + " s at " + std::to_string(MAN.CellX) + "," +
                   std::to_string(MAN.CellY));
      EXPECT_TRUE(ended);
      EXPECT_EQ(ManDeath, 0);
      EXPECT_EQ(Gold_Present, Gold_Num + 1);
      EXPECT_EQ(Exit_Open, 1);
      EXPECT_EQ(MAN.CellY, 1);
      EXPECT_EQ(GoldTones(), route.gold);
      TearDown();
    }
  }
}

}  // namespace
