// The one key table: each key of the PC keyboard with its scan code (set 1),
// whether it comes behind the 0xE0 prefix, the hosts' codes for its place
// (the USB HID usage, which SDL's scancodes are; the browser's
// KeyboardEvent.code) and the name scripts give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// A key of the PC keyboard: its scan code and whether it is sent behind 0xE0.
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
// The PC key at a host key's USB HID usage; nothing for a key the PC lacks.
std::optional<PcKey> key_by_usage(std::uint16_t usage);
// The PC key at a browser key's KeyboardEvent.code ("KeyA", "ArrowLeft").
std::optional<PcKey> key_by_dom_code(const std::string& code);

}  // namespace pc
