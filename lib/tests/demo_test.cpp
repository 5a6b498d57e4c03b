// The demo run headless from start to a snapshot taken between its fade in
// and its fade out: the screen must show the scene in its full palette.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_scene.h"
#include "lib_fixture.h"
#include "palette.h"
#include "screen.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace {

// How the monitor shows a palette entry: the adapter keeps the component
// divided by 4, and a 6-bit level v shows as round(v * 255 / 63).
Rgb Shown(std::uint8_t index) {
  const RGBPAL& e = demo::kScenePalette[index];
  const auto level = [](std::uint8_t component) {
    const unsigned v = component >> 2u;
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
  };
  return {level(e.Red), level(e.Green), level(e.Blue)};
}

class DemoTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    ASSERT_FALSE(dir_.empty());
  }
  TempDir temp_{"zindrel-demo", ::testing::TempDir()};
  const std::string& dir_ = temp_.path();
};

TEST_F(DemoTest, ShowsTheSceneInItsPaletteAfterTheFadeIn) {
  // The fade in ends 257 frames (3.67 s) after start, the fade out begins
  // 70 frames later.
  const std::string script = dir_ + "/script", snap = dir_ + "/snap.png";
  std::ofstream(script) << "4000 snap " << snap << "\n4001 quit\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT='" + script + "' '" ZINDREL_DEMO_PATH "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const Image image = ReadPng(snap);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);

  std::vector<std::int8_t> scene(kFrameBytes, 0);
  SetVirScreen(scene.data());
  demo::DrawScene();

  using namespace demo;
  struct Spot {
    const char* name;
    int x, y;
    std::uint8_t index;
  };
  const Spot spots[] = {
      {"frame, top left", 0, 0, kFrame},
      {"frame, bottom right", 319, 199, kFrame},
      {"sky", 5, 5, kSky},
      {"brick", kFloorX, kFloorY, kBrick},
      {"mortar", kFloorX + 8, kFloorY, kMortar},
      {"left of the floor", kFloorX - 1, kFloorY, kSky},
      {"ladder rail", kLadderX + 1, kFloorY - kTile, kWood},
      {"sky between the rungs (key 0)", kLadderX + 4, kFloorY - kTile, kSky},
      {"man's head", kManX + 3, kStandY, kSkin},
      {"sky beside his head (key 0)", kManX, kStandY, kSky},
      {"gold", kGoldX + 3, kStandY + 5, kGoldShine},
      {"sun", (kSunX1 + kSunX2) / 2, (kSunY1 + kSunY2) / 2, kGoldShine},
      {"sun's edge", kSunX1, kSunY1, kGold},
  };
  for (const Spot& s : spots) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(static_cast<std::uint8_t>(GetPixel(s.x, s.y)), s.index);
    EXPECT_EQ(At(image, s.x, s.y), Shown(s.index));
  }

  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (At(image, x, y) != Shown(static_cast<std::uint8_t>(GetPixel(x, y)))) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from the scene";
}

}  // namespace
