// The host's keys by their place, as the player names them in the key
// settings: SDL's names for its scancodes (which are the USB HID usages),
// with Ctrl+, Alt+ and Shift+ in front for a combination. Names are taken
// in any case and with or without their spaces ("Keypad 4", "keypad4");
// Enter and Esc are Return and Escape, Comma is "," (the comma separates
// a setting's keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

constexpr std::uint8_t kHostCtrl = 1;
constexpr std::uint8_t kHostAlt = 2;
constexpr std::uint8_t kHostShift = 4;

struct HostKey {
  std::uint16_t usage = 0;     // the key's place: its USB HID usage
  std::uint8_t modifiers = 0;  // kHostCtrl | kHostAlt | kHostShift held with it
  bool operator==(const HostKey&) const = default;
};

std::optional<HostKey> host_key_by_name(const std::string& name);
// SDL's name, the modifiers in front: "Ctrl+P", "Keypad 4".
std::string host_key_name(HostKey key);

}  // namespace pc
