// The BIOS's keyboard: its own handler of IRQ 1 (vector 9), which turns the
// controller's bytes into keystrokes in a 16-key buffer, and the keyboard
// service (int 16h) that reads them.
#pragma once

#include <cstdint>

#include "regs.h"

namespace pc {

// int 16h: 00h reads a keystroke, scan code in AH and character in AL
// (waits; Enter when no key can ever come, so that a batch run never hangs);
// 01h tells whether one is ready (ZF clear when so).
void bios_keyboard_service(Regs& regs);

bool bios_key_ready();

void bios_keyboard_reset();

}  // namespace pc
