// The keyboard controller (port 0x60, IRQ 1) and the keyboard behind it, plus
// the BIOS's own keyboard handler (vector 9) with its keystroke buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "clock.h"

namespace pc {

// A key of the PC keyboard: its scan code (set 1) and whether it is sent
// behind the 0xE0 prefix.
struct PcKey {
  std::uint8_t code = 0;
  bool extended = false;
};

// The script's key names: esc enter space tab backspace left right up down
// insert delete home end pageup pagedown lshift rshift ctrl alt f1..f12
// kp0..kp9 kp+ kp- kp* kpenter a..z 0..9; "0xNN" is one raw byte.
std::optional<PcKey> key_by_name(const std::string& name);
// The name of a key, or "" when it has none (it is then recorded as raw bytes).
std::string key_name(PcKey key);

// The keyboard sends a key's make (pressed, or repeated) or break code.
void keyboard_key(PcKey key, bool pressed);
// The controller delivers one raw byte.
void keyboard_raw(std::uint8_t byte);

std::uint8_t keyboard_port_read();  // port 0x60
// Raises IRQ 1 for the next byte when the controller's output buffer is free.
void keyboard_update();
Nanos keyboard_next_event();

// The BIOS keystroke buffer (int 16h): a key with its scan code in the high
// byte and its character in the low byte.
bool bios_key_ready();
// Bytes are still on their way from the keyboard.
bool keyboard_busy();
std::uint16_t bios_read_key();

void keyboard_reset();

}  // namespace pc
