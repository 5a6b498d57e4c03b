// The mouse driver (int 33h) and the mouse behind it, in the driver's own
// units: 0-639 across and 0-199 down in both the 320 x 200 mode and text mode.
#pragma once

#include <cstdint>

namespace pc {

struct Regs;
void mouse_interrupt(Regs& regs);

// The host mouse: a position in driver units and the button bits
// (bit 0 left, bit 1 right, bit 2 middle).
void mouse_host(int x, int y, std::uint8_t buttons);

// What the driver shows, for the display.
bool mouse_cursor_visible();
int mouse_x();
int mouse_y();
int mouse_hot_x();
int mouse_hot_y();

void mouse_reset();

}  // namespace pc
