#include "mouse.h"

#include "platform/pc.h"
#include "screen.h"

namespace {

pc::Regs call_driver(std::uint16_t function, pc::Regs regs = {}) {
  regs.ax = function;
  pc::int86(0x33, regs);
  return regs;
}

// The driver counts twice the width in the 320 x 200 mode and 8 units a
// character cell in text mode.
std::uint16_t to_mode_x(std::uint16_t x) {
  switch (libDisplayMode) {
    case 1: return static_cast<std::uint16_t>(x >> 1);
    case 0: return static_cast<std::uint16_t>(x >> 3);
    default: return x;
  }
}
std::uint16_t to_mode_y(std::uint16_t y) { return libDisplayMode == 0 ? static_cast<std::uint16_t>(y >> 3) : y; }
std::uint16_t to_driver_x(std::uint16_t x) {
  switch (libDisplayMode) {
    case 1: return static_cast<std::uint16_t>(x << 1);
    case 0: return static_cast<std::uint16_t>(x << 3);
    default: return x;
  }
}
std::uint16_t to_driver_y(std::uint16_t y) { return libDisplayMode == 0 ? static_cast<std::uint16_t>(y << 3) : y; }

}  // namespace

std::uint8_t GetMouseInit() { return call_driver(0x0000).ax != 0 ? 1 : 0; }

void MouseCursorOn() { call_driver(0x0001); }
void MouseCursorOff() { call_driver(0x0002); }

void SetMouseCursor(unsigned short hotX, unsigned short hotY, const unsigned char* masks) {
  if (hotX > 16 || hotY > 16) return;
  pc::Regs regs;
  regs.bx = hotX;
  regs.cx = hotY;
  regs.buffer = masks;
  call_driver(0x0009, regs);
}

void GetMouseMap(_STMOUSEMAP* map) {
  const pc::Regs regs = call_driver(0x0003);
  map->MouseX = to_mode_x(regs.cx);
  map->MouseY = to_mode_y(regs.dx);
  map->RightButton = static_cast<std::uint8_t>(regs.bx & 2);
  map->LeftButton = static_cast<std::uint8_t>(regs.bx & 1);
}

void SetCursorPos(int x, int y) {
  pc::Regs regs;
  regs.cx = to_driver_x(static_cast<std::uint16_t>(x));
  regs.dx = to_driver_y(static_cast<std::uint16_t>(y));
  call_driver(0x0004, regs);
}

void GetMouseMoving(int* x, int* y) {
  const pc::Regs regs = call_driver(0x000B);
  *x = static_cast<std::int16_t>(regs.cx);
  *y = static_cast<std::int16_t>(regs.dx);
}
