#include "host_keys.h"

#include <cctype>
#include <string_view>

namespace pc {
namespace {

struct Named {
  std::uint16_t usage;
  std::string_view name;  // SDL_GetScancodeName's, for the keys a PC keyboard has
};

constexpr Named kNames[] = {
    {4, "A"}, {5, "B"}, {6, "C"}, {7, "D"}, {8, "E"}, {9, "F"}, {10, "G"}, {11, "H"}, {12, "I"}, {13, "J"},
    {14, "K"}, {15, "L"}, {16, "M"}, {17, "N"}, {18, "O"}, {19, "P"}, {20, "Q"}, {21, "R"}, {22, "S"},
    {23, "T"}, {24, "U"}, {25, "V"}, {26, "W"}, {27, "X"}, {28, "Y"}, {29, "Z"}, {30, "1"}, {31, "2"},
    {32, "3"}, {33, "4"}, {34, "5"}, {35, "6"}, {36, "7"}, {37, "8"}, {38, "9"}, {39, "0"}, {40, "Return"},
    {41, "Escape"}, {42, "Backspace"}, {43, "Tab"}, {44, "Space"}, {45, "-"}, {46, "="}, {47, "["}, {48, "]"},
    {49, "\\"}, {50, "#"}, {51, ";"}, {52, "'"}, {53, "`"}, {54, ","}, {55, "."}, {56, "/"}, {57, "CapsLock"},
    {58, "F1"}, {59, "F2"}, {60, "F3"}, {61, "F4"}, {62, "F5"}, {63, "F6"}, {64, "F7"}, {65, "F8"},
    {66, "F9"}, {67, "F10"}, {68, "F11"}, {69, "F12"}, {70, "PrintScreen"}, {71, "ScrollLock"}, {72, "Pause"},
    {73, "Insert"}, {74, "Home"}, {75, "PageUp"}, {76, "Delete"}, {77, "End"}, {78, "PageDown"}, {79, "Right"},
    {80, "Left"}, {81, "Down"}, {82, "Up"}, {83, "Numlock"}, {84, "Keypad /"}, {85, "Keypad *"},
    {86, "Keypad -"}, {87, "Keypad +"}, {88, "Keypad Enter"}, {89, "Keypad 1"}, {90, "Keypad 2"},
    {91, "Keypad 3"}, {92, "Keypad 4"}, {93, "Keypad 5"}, {94, "Keypad 6"}, {95, "Keypad 7"}, {96, "Keypad 8"},
    {97, "Keypad 9"}, {98, "Keypad 0"}, {99, "Keypad ."}, {101, "Application"}, {103, "Keypad ="},
    {104, "F13"}, {105, "F14"}, {106, "F15"}, {107, "F16"}, {108, "F17"}, {109, "F18"}, {110, "F19"},
    {111, "F20"}, {112, "F21"}, {113, "F22"}, {114, "F23"}, {115, "F24"}, {224, "Left Ctrl"},
    {225, "Left Shift"}, {226, "Left Alt"}, {227, "Left GUI"}, {228, "Right Ctrl"}, {229, "Right Shift"},
    {230, "Right Alt"}, {231, "Right GUI"},
    // What people call them, beside SDL's names.
    {40, "Enter"}, {41, "Esc"}, {54, "Comma"},
};

// Lower case without spaces: "Keypad 4", "keypad4" and "KEYPAD 4" are one.
std::string folded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Whether `name` folds to `folded_text` (itself folded), with no string made
// for it: every setting's keys are looked up at each start.
bool folds_to(std::string_view name, std::string_view folded_text) {
  std::size_t at = 0;
  for (const char c : name) {
    if (c == ' ' || c == '\t') continue;
    if (at == folded_text.size() || folded_text[at] != static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) {
      return false;
    }
    ++at;
  }
  return at == folded_text.size();
}

struct Modifier {
  std::string_view name;  // folded, with its '+'
  std::uint8_t bit;
};
constexpr Modifier kModifiers[] = {{"ctrl+", kHostCtrl}, {"alt+", kHostAlt}, {"shift+", kHostShift}};

}  // namespace

std::optional<HostKey> host_key_by_name(const std::string& name) {
  std::string rest = folded(name);
  HostKey key;
  for (bool found = true; found;) {
    found = false;
    for (const Modifier& modifier : kModifiers) {
      // "Ctrl++" would be no key: a name is left after the last '+'.
      if (rest.size() > modifier.name.size() && rest.compare(0, modifier.name.size(), modifier.name) == 0) {
        if ((key.modifiers & modifier.bit) != 0) return std::nullopt;
        key.modifiers |= modifier.bit;
        rest.erase(0, modifier.name.size());
        found = true;
      }
    }
  }
  for (const Named& named : kNames) {
    if (folds_to(named.name, rest)) {
      key.usage = named.usage;
      return key;
    }
  }
  return std::nullopt;
}

std::string host_key_name(HostKey key) {
  std::string out;
  if (key.modifiers & kHostCtrl) out += "Ctrl+";
  if (key.modifiers & kHostAlt) out += "Alt+";
  if (key.modifiers & kHostShift) out += "Shift+";
  for (const Named& named : kNames) {
    if (named.usage == key.usage) return out + std::string(named.name);
  }
  return out + "#" + std::to_string(key.usage);
}

}  // namespace pc
