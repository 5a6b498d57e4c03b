// A thin layer over the mouse driver, in the units of the current display mode.
#pragma once

#include <cstdint>

struct _STMOUSEMAP {
  std::uint16_t MouseX;
  std::uint16_t MouseY;
  std::uint8_t RightButton;  // 2 while held
  std::uint8_t LeftButton;   // 1 while held
};

std::uint8_t GetMouseInit();
void MouseCursorOn();
void MouseCursorOff();
// Masks: a 16 x 16 screen mask then a 16 x 16 cursor mask, 16 words each.
void SetMouseCursor(unsigned short hotX, unsigned short hotY, const unsigned char* masks);
void GetMouseMap(_STMOUSEMAP* map);
void SetCursorPos(int x, int y);
void GetMouseMoving(int* x, int* y);
