#include "keys.h"

#include <cctype>
#include <cstdio>
#include <string_view>

namespace pc {
namespace {

struct KeyEntry {
  std::uint16_t usage;  // USB HID keyboard usage (SDL_Scancode has the same numbers)
  std::uint8_t code;    // scan code set 1, as the controller delivers it at port 60h
  bool extended;        // sent behind E0h
  // Views, so that a lookup compares lengths before letters.
  std::string_view name;  // for scripts and recordings; "" when it has none
  std::string_view dom;   // the browser's KeyboardEvent.code for the key's place
};

// A key's make code, its break code with bit 7 set; the extended keys come
// behind E0h, make and break alike.
constexpr KeyEntry kKeys[] = {
    {41, 0x01, false, "esc", "Escape"}, {30, 0x02, false, "1", "Digit1"}, {31, 0x03, false, "2", "Digit2"},
    {32, 0x04, false, "3", "Digit3"}, {33, 0x05, false, "4", "Digit4"}, {34, 0x06, false, "5", "Digit5"},
    {35, 0x07, false, "6", "Digit6"}, {36, 0x08, false, "7", "Digit7"}, {37, 0x09, false, "8", "Digit8"},
    {38, 0x0A, false, "9", "Digit9"}, {39, 0x0B, false, "0", "Digit0"}, {45, 0x0C, false, "", "Minus"},
    {46, 0x0D, false, "", "Equal"}, {42, 0x0E, false, "backspace", "Backspace"}, {43, 0x0F, false, "tab", "Tab"},
    {20, 0x10, false, "q", "KeyQ"}, {26, 0x11, false, "w", "KeyW"}, {8, 0x12, false, "e", "KeyE"},
    {21, 0x13, false, "r", "KeyR"}, {23, 0x14, false, "t", "KeyT"}, {28, 0x15, false, "y", "KeyY"},
    {24, 0x16, false, "u", "KeyU"}, {12, 0x17, false, "i", "KeyI"}, {18, 0x18, false, "o", "KeyO"},
    {19, 0x19, false, "p", "KeyP"}, {47, 0x1A, false, "", "BracketLeft"}, {48, 0x1B, false, "", "BracketRight"},
    {40, 0x1C, false, "enter", "Enter"}, {224, 0x1D, false, "ctrl", "ControlLeft"}, {4, 0x1E, false, "a", "KeyA"},
    {22, 0x1F, false, "s", "KeyS"}, {7, 0x20, false, "d", "KeyD"}, {9, 0x21, false, "f", "KeyF"},
    {10, 0x22, false, "g", "KeyG"}, {11, 0x23, false, "h", "KeyH"}, {13, 0x24, false, "j", "KeyJ"},
    {14, 0x25, false, "k", "KeyK"}, {15, 0x26, false, "l", "KeyL"}, {51, 0x27, false, "", "Semicolon"},
    {52, 0x28, false, "", "Quote"}, {53, 0x29, false, "", "Backquote"}, {225, 0x2A, false, "lshift", "ShiftLeft"},
    {49, 0x2B, false, "", "Backslash"}, {29, 0x2C, false, "z", "KeyZ"}, {27, 0x2D, false, "x", "KeyX"},
    {6, 0x2E, false, "c", "KeyC"}, {25, 0x2F, false, "v", "KeyV"}, {5, 0x30, false, "b", "KeyB"},
    {17, 0x31, false, "n", "KeyN"}, {16, 0x32, false, "m", "KeyM"}, {54, 0x33, false, "", "Comma"},
    {55, 0x34, false, "", "Period"}, {56, 0x35, false, "", "Slash"}, {229, 0x36, false, "rshift", "ShiftRight"},
    {85, 0x37, false, "kp*", "NumpadMultiply"}, {226, 0x38, false, "alt", "AltLeft"}, {44, 0x39, false, "space", "Space"},
    {57, 0x3A, false, "", "CapsLock"}, {58, 0x3B, false, "f1", "F1"}, {59, 0x3C, false, "f2", "F2"},
    {60, 0x3D, false, "f3", "F3"}, {61, 0x3E, false, "f4", "F4"}, {62, 0x3F, false, "f5", "F5"},
    {63, 0x40, false, "f6", "F6"}, {64, 0x41, false, "f7", "F7"}, {65, 0x42, false, "f8", "F8"},
    {66, 0x43, false, "f9", "F9"}, {67, 0x44, false, "f10", "F10"}, {83, 0x45, false, "", "NumLock"},
    {71, 0x46, false, "", "ScrollLock"}, {95, 0x47, false, "kp7", "Numpad7"}, {96, 0x48, false, "kp8", "Numpad8"},
    {97, 0x49, false, "kp9", "Numpad9"}, {86, 0x4A, false, "kp-", "NumpadSubtract"}, {92, 0x4B, false, "kp4", "Numpad4"},
    {93, 0x4C, false, "kp5", "Numpad5"}, {94, 0x4D, false, "kp6", "Numpad6"}, {87, 0x4E, false, "kp+", "NumpadAdd"},
    {89, 0x4F, false, "kp1", "Numpad1"}, {90, 0x50, false, "kp2", "Numpad2"}, {91, 0x51, false, "kp3", "Numpad3"},
    {98, 0x52, false, "kp0", "Numpad0"}, {99, 0x53, false, "", "NumpadDecimal"}, {100, 0x56, false, "", "IntlBackslash"},
    {68, 0x57, false, "f11", "F11"}, {69, 0x58, false, "f12", "F12"}, {88, 0x1C, true, "kpenter", "NumpadEnter"},
    {228, 0x1D, true, "", "ControlRight"}, {84, 0x35, true, "", "NumpadDivide"}, {230, 0x38, true, "", "AltRight"},
    {74, 0x47, true, "home", "Home"}, {82, 0x48, true, "up", "ArrowUp"}, {75, 0x49, true, "pageup", "PageUp"},
    {80, 0x4B, true, "left", "ArrowLeft"}, {79, 0x4D, true, "right", "ArrowRight"}, {77, 0x4F, true, "end", "End"},
    {81, 0x50, true, "down", "ArrowDown"}, {78, 0x51, true, "pagedown", "PageDown"}, {73, 0x52, true, "insert", "Insert"},
    {76, 0x53, true, "delete", "Delete"},
};

}  // namespace

std::optional<PcKey> key_by_name(const std::string& name) {
  if (name.empty()) return std::nullopt;
  for (const KeyEntry& key : kKeys) {
    if (name == key.name) return PcKey{key.code, key.extended};
  }
  if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    if (std::sscanf(name.c_str() + 2, "%2x", &value) == 1 && std::isxdigit(static_cast<unsigned char>(name[2])) &&
        std::isxdigit(static_cast<unsigned char>(name[3]))) {
      return PcKey{static_cast<std::uint8_t>(value), false};
    }
  }
  return std::nullopt;
}

std::string key_name(PcKey key) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.code == key.code && entry.extended == key.extended) return std::string(entry.name);
  }
  return "";
}

std::optional<PcKey> key_by_dom_code(const std::string& code) {
  for (const KeyEntry& entry : kKeys) {
    if (code == entry.dom) return PcKey{entry.code, entry.extended};
  }
  return std::nullopt;
}

std::optional<PcKey> key_by_usage(std::uint16_t usage) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.usage == usage) return PcKey{entry.code, entry.extended};
  }
  return std::nullopt;
}

}  // namespace pc
