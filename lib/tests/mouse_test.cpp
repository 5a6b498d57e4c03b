#include <gtest/gtest.h>

#include <array>

#include "mouse.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "screen.h"

namespace {

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

TEST_F(Mouse, PositionsScaleByTheDisplayMode) {
  const struct {
    std::uint8_t mode;
    int driver_x, driver_y;
    std::uint16_t x, y;
  } reads[] = {{1, 639, 199, 319, 199}, {1, 5, 7, 2, 7}, {0, 632, 192, 79, 24}, {0, 15, 15, 1, 1},
               {2, 639, 199, 639, 199}};
  for (const auto& c : reads) {
    libDisplayMode = c.mode;
    pc::mouse_host(c.driver_x, c.driver_y, 0);
    _STMOUSEMAP map{};
    GetMouseMap(&map);
    EXPECT_EQ(map.MouseX, c.x) << "mode " << int{c.mode};
    EXPECT_EQ(map.MouseY, c.y) << "mode " << int{c.mode};
  }
  const struct {
    std::uint8_t mode;
    int x, y, driver_x, driver_y;
  } moves[] = {{1, 160, 100, 320, 100}, {0, 10, 3, 80, 24}, {7, 100, 50, 100, 50}};
  for (const auto& c : moves) {
    libDisplayMode = c.mode;
    SetCursorPos(c.x, c.y);
    EXPECT_EQ(pc::mouse_x(), c.driver_x) << "mode " << int{c.mode};
    EXPECT_EQ(pc::mouse_y(), c.driver_y) << "mode " << int{c.mode};
  }
}

TEST_F(Mouse, ButtonsReportRightAsTwoAndLeftAsOne) {
  const struct {
    std::uint8_t bits, right, left;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 2, 0}, {3, 2, 1}, {4, 0, 0}, {7, 2, 1}};
  for (const auto& c : cases) {
    pc::mouse_host(0, 0, c.bits);
    _STMOUSEMAP map{};
    GetMouseMap(&map);
    EXPECT_EQ(map.RightButton, c.right) << int{c.bits};
    EXPECT_EQ(map.LeftButton, c.left) << int{c.bits};
  }
}

TEST_F(Mouse, DriverIsFoundAndShowsAndHidesItsCursor) {
  EXPECT_EQ(GetMouseInit(), 1);
  EXPECT_FALSE(pc::mouse_cursor_visible());
  MouseCursorOn();
  EXPECT_TRUE(pc::mouse_cursor_visible());
  MouseCursorOff();
  MouseCursorOff();
  MouseCursorOn();
  EXPECT_FALSE(pc::mouse_cursor_visible()) << "hides nest: two offs need two ons";
}

TEST_F(Mouse, CursorShapeNeedsAHotSpotWithinSixteen) {
  const std::array<unsigned char, 64> masks{};
  SetMouseCursor(16, 16, masks.data());
  EXPECT_EQ(pc::mouse_hot_x(), 16);
  EXPECT_EQ(pc::mouse_hot_y(), 16);
  SetMouseCursor(17, 0, masks.data());
  EXPECT_EQ(pc::mouse_hot_x(), 16) << "refused: nothing changed";
  SetMouseCursor(0, 17, masks.data());
  EXPECT_EQ(pc::mouse_hot_y(), 16);
}

TEST_F(Mouse, MotionCountersGiveTheMovementSinceTheLastRead) {
  pc::mouse_host(320, 100, 0);
  int dx = 0, dy = 0;
  GetMouseMoving(&dx, &dy);
  pc::mouse_host(300, 110, 0);
  GetMouseMoving(&dx, &dy);
  EXPECT_EQ(dx, -20);
  EXPECT_EQ(dy, 20);  // 16 mickeys for 8 units down
  GetMouseMoving(&dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

}  // namespace
