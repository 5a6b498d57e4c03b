#include "keyboard.h"

#include "platform/pc.h"

namespace {

constexpr std::array<std::uint8_t, 128> make_key_msg() {
  std::array<std::uint8_t, 128> table{};
  auto put = [&table](int first, const char* keys) {
    for (int i = 0; keys[i]; ++i) table[first + i] = static_cast<std::uint8_t>(keys[i]);
  };
  table[0x01] = 27;  // Esc
  put(0x02, "1234567890-=");
  table[0x0E] = 127;  // Backspace
  table[0x0F] = 9;    // Tab
  put(0x10, "qwertyuiop[]");
  table[0x1C] = 13;   // Enter
  table[0x1D] = 157;  // Ctrl
  put(0x1E, "asdfghjkl;'");
  table[0x29] = 96;   // grave accent
  table[0x2A] = 254;  // left Shift
  put(0x2B, "\\zxcvbnm,./");
  table[0x36] = 182;  // right Shift
  table[0x37] = 224;  // keypad *
  table[0x38] = 184;  // Alt
  table[0x39] = 32;   // Space
  for (int f = 0x3B; f <= 0x44; ++f) table[f] = static_cast<std::uint8_t>(f + 128);  // F1 to F10
  table[0x47] = 199;  // keypad 7 / Home
  table[0x48] = 173;  // keypad 8 / cursor up
  table[0x49] = 201;  // keypad 9 / Page Up
  table[0x4A] = 45;   // keypad -
  table[0x4B] = 172;  // keypad 4 / cursor left
  table[0x4C] = 53;   // keypad 5
  table[0x4D] = 174;  // keypad 6 / cursor right
  table[0x4E] = 43;   // keypad +
  table[0x4F] = 239;  // keypad 1 / End
  table[0x50] = 175;  // keypad 2 / cursor down
  table[0x51] = 209;  // keypad 3 / Page Down
  table[0x52] = 210;  // keypad 0 / Insert
  table[0x53] = 211;  // keypad . / Delete
  table[0x57] = 215;  // F11
  table[0x58] = 216;  // F12
  return table;
}

// The handler's working values live in static storage, not on the stack of
// the program it interrupted.
std::uint8_t s_scan;
std::uint8_t s_code;
std::uint8_t s_byte;

}  // namespace

const std::array<std::uint8_t, 128> libKeyMsg = make_key_msg();
std::array<std::uint16_t, 32> libBufferKeyboard{};
std::array<std::uint8_t, 16> libBufferChars{};
std::uint8_t libCharsCounter1 = 0;
std::uint8_t libCharsCounter2 = 0;
std::uint8_t libKeyboard = 0;
pc::Isr libFunKbOldInter = nullptr;

namespace {
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{s_scan,          s_code,           s_byte,     libBufferKeyboard, libBufferChars,
                           libCharsCounter1, libCharsCounter2, libKeyboard, libFunKbOldInter};
}  // namespace

void libKeyboardInterrupt() {
  s_scan = pc::inp(0x60);
  s_code = libKeyMsg[s_scan & 0x7F];
  s_byte = static_cast<std::uint8_t>(libBufferKeyboard[s_code >> 3]);
  const auto bit = static_cast<std::uint8_t>(1u << (s_code & 7));
  if (s_scan & 0x80) {
    s_byte = static_cast<std::uint8_t>(s_byte & ~bit);
  } else {
    libCharsCounter1 &= 15;
    libBufferChars[libCharsCounter1] = s_code;
    ++libCharsCounter1;
    s_byte |= bit;
  }
  libBufferKeyboard[s_code >> 3] = s_byte;  // the whole entry, high byte 0
  pc::outp(0x20, 0x20);
}

void VornikKeyboard() {
  if (libKeyboard == 1) return;
  libFunKbOldInter = pc::getvect(9);
  pc::setvect(9, libKeyboardInterrupt);
  libBufferKeyboard.fill(0);
  libKeyboard = 1;
}

void DosKeyboard() {
  if (libKeyboard == 0) return;
  pc::setvect(9, libFunKbOldInter);
  libKeyboard = 0;
}

std::uint8_t GetKey(std::uint8_t code) {
  pc::poll();
  return (libBufferKeyboard[code >> 3] >> (code & 7)) & 1;
}

std::uint8_t GetChar(std::uint8_t wait) {
  for (;;) {
    pc::poll();
    if (libCharsCounter1 != libCharsCounter2) break;
    if (!wait) return 0;
  }
  libCharsCounter2 &= 15;
  const std::uint8_t code = libBufferChars[libCharsCounter2];
  ++libCharsCounter2;
  return code;
}

void ResetKeyChars() {
  libCharsCounter1 = 0;
  libCharsCounter2 = 0;
}
