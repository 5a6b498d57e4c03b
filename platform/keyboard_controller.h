// The keyboard controller (port 0x60, IRQ 1) and the keyboard behind it.
#pragma once

#include <cstdint>

#include "clock.h"
#include "keys.h"

namespace pc {

// The keyboard sends a key's make (pressed, or repeated) or break code.
void keyboard_key(PcKey key, bool pressed);
// The controller delivers one raw byte.
void keyboard_raw(std::uint8_t byte);

// Raises IRQ 1 for the next byte when the controller's output buffer is free.
void keyboard_update();
Nanos keyboard_next_event();

// Bytes are still on their way from the keyboard.
bool keyboard_busy();

// Whether a key can still come from the host: always in a window; headless,
// while the script holds key events to come, or bytes are on their way.
void keyboard_host_may_type(bool may);
bool keyboard_key_can_come();

void keyboard_reset();

}  // namespace pc
