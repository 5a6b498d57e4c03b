#include "keys.h"

#include <cctype>
#include <cstdio>

namespace pc {
namespace {

struct KeyEntry {
  std::uint16_t usage;  // USB HID keyboard usage (SDL_Scancode has the same numbers)
  std::uint8_t code;    // scan code set 1, as the controller delivers it at port 60h
  bool extended;        // sent behind E0h
  const char* name;     // for scripts and recordings; "" when it has none
};

// A key's make code, its break code with bit 7 set; the extended keys come
// behind E0h, make and break alike.
constexpr KeyEntry kKeys[] = {
    {41, 0x01, false, "esc"},       {30, 0x02, false, "1"},         {31, 0x03, false, "2"},
    {32, 0x04, false, "3"},         {33, 0x05, false, "4"},         {34, 0x06, false, "5"},
    {35, 0x07, false, "6"},         {36, 0x08, false, "7"},         {37, 0x09, false, "8"},
    {38, 0x0A, false, "9"},         {39, 0x0B, false, "0"},         {45, 0x0C, false, ""},
    {46, 0x0D, false, ""},          {42, 0x0E, false, "backspace"}, {43, 0x0F, false, "tab"},
    {20, 0x10, false, "q"},         {26, 0x11, false, "w"},         {8, 0x12, false, "e"},
    {21, 0x13, false, "r"},         {23, 0x14, false, "t"},         {28, 0x15, false, "y"},
    {24, 0x16, false, "u"},         {12, 0x17, false, "i"},         {18, 0x18, false, "o"},
    {19, 0x19, false, "p"},         {47, 0x1A, false, ""},          {48, 0x1B, false, ""},
    {40, 0x1C, false, "enter"},     {224, 0x1D, false, "ctrl"},     {4, 0x1E, false, "a"},
    {22, 0x1F, false, "s"},         {7, 0x20, false, "d"},          {9, 0x21, false, "f"},
    {10, 0x22, false, "g"},         {11, 0x23, false, "h"},         {13, 0x24, false, "j"},
    {14, 0x25, false, "k"},         {15, 0x26, false, "l"},         {51, 0x27, false, ""},
    {52, 0x28, false, ""},          {53, 0x29, false, ""},          {225, 0x2A, false, "lshift"},
    {49, 0x2B, false, ""},          {29, 0x2C, false, "z"},         {27, 0x2D, false, "x"},
    {6, 0x2E, false, "c"},          {25, 0x2F, false, "v"},         {5, 0x30, false, "b"},
    {17, 0x31, false, "n"},         {16, 0x32, false, "m"},         {54, 0x33, false, ""},
    {55, 0x34, false, ""},          {56, 0x35, false, ""},          {229, 0x36, false, "rshift"},
    {85, 0x37, false, "kp*"},       {226, 0x38, false, "alt"},      {44, 0x39, false, "space"},
    {57, 0x3A, false, ""},          {58, 0x3B, false, "f1"},        {59, 0x3C, false, "f2"},
    {60, 0x3D, false, "f3"},        {61, 0x3E, false, "f4"},        {62, 0x3F, false, "f5"},
    {63, 0x40, false, "f6"},        {64, 0x41, false, "f7"},        {65, 0x42, false, "f8"},
    {66, 0x43, false, "f9"},        {67, 0x44, false, "f10"},       {83, 0x45, false, ""},
    {71, 0x46, false, ""},          {95, 0x47, false, "kp7"},       {96, 0x48, false, "kp8"},
    {97, 0x49, false, "kp9"},       {86, 0x4A, false, "kp-"},       {92, 0x4B, false, "kp4"},
    {93, 0x4C, false, "kp5"},       {94, 0x4D, false, "kp6"},       {87, 0x4E, false, "kp+"},
    {89, 0x4F, false, "kp1"},       {90, 0x50, false, "kp2"},       {91, 0x51, false, "kp3"},
    {98, 0x52, false, "kp0"},       {99, 0x53, false, ""},          {100, 0x56, false, ""},
    {68, 0x57, false, "f11"},       {69, 0x58, false, "f12"},       {88, 0x1C, true, "kpenter"},
    {228, 0x1D, true, ""},          {84, 0x35, true, ""},           {230, 0x38, true, ""},
    {74, 0x47, true, "home"},       {82, 0x48, true, "up"},         {75, 0x49, true, "pageup"},
    {80, 0x4B, true, "left"},       {79, 0x4D, true, "right"},      {77, 0x4F, true, "end"},
    {81, 0x50, true, "down"},       {78, 0x51, true, "pagedown"},   {73, 0x52, true, "insert"},
    {76, 0x53, true, "delete"},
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
    if (entry.code == key.code && entry.extended == key.extended) return entry.name;
  }
  return "";
}

std::optional<PcKey> key_by_usage(std::uint16_t usage) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.usage == usage) return PcKey{entry.code, entry.extended};
  }
  return std::nullopt;
}

}  // namespace pc
