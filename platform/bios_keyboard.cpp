#include "bios_keyboard.h"

#include <array>

#include "keyboard_controller.h"
#include "pic.h"
#include "ports.h"
#include "timeline.h"

namespace pc {
namespace {

constexpr std::uint16_t kPortData = 0x60;  // the keyboard controller's output
constexpr std::size_t kBufferKeys = 16;
// Enter as the keystroke buffer holds it: scan code 1Ch, character 0Dh.
constexpr std::uint16_t kEnterKey = 0x1C0D;

// Characters of scan codes 0x00-0x39, plain and with Shift.
constexpr char kPlain[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

struct Keystrokes {
  std::array<std::uint16_t, kBufferKeys> buffer{};
  std::size_t head = 0;
  std::size_t count = 0;
  bool prefix = false;  // an E0h or E1h came before this byte
  bool left_shift = false;
  bool right_shift = false;
};
Keystrokes g_keys;

// Keys that make no keystroke of their own: the shifts, Ctrl and Alt, and
// the three locks (and Pause, which comes as Ctrl and Num Lock), which only
// change the keyboard's state; and F11 and F12, the enhanced keyboard's,
// which the service's function 00h never gives.
bool makes_no_keystroke(std::uint8_t code) {
  switch (code) {
    case 0x1D: case 0x38: case 0x2A: case 0x36:  // Ctrl, Alt, the shifts
    case 0x3A: case 0x45: case 0x46:             // Caps Lock, Num Lock, Scroll Lock
    case 0x57: case 0x58:                        // F11, F12
      return true;
    default: return false;
  }
}

void bios_keyboard_handler() {
  const std::uint8_t byte = inp(kPortData);
  if (byte == 0xE0 || byte == 0xE1) {
    g_keys.prefix = true;
  } else {
    const bool extended = g_keys.prefix;
    g_keys.prefix = false;
    const std::uint8_t code = byte & 0x7F;
    const bool pressed = !(byte & 0x80);
    if (code == 0x2A && !extended) g_keys.left_shift = pressed;
    if (code == 0x36 && !extended) g_keys.right_shift = pressed;
    if (pressed && !makes_no_keystroke(code) && g_keys.count < kBufferKeys) {
      char ch = 0;
      if (code < 0x3A && !(extended && code != 0x1C)) {
        ch = (g_keys.left_shift || g_keys.right_shift) ? kShifted[code] : kPlain[code];
      }
      g_keys.buffer[(g_keys.head + g_keys.count++) % kBufferKeys] =
          static_cast<std::uint16_t>(code << 8 | static_cast<std::uint8_t>(ch));
    }
  }
  outp(0x20, 0x20);
}

std::uint16_t read_key() {
  if (g_keys.count == 0) return 0;
  const std::uint16_t key = g_keys.buffer[g_keys.head];
  g_keys.head = (g_keys.head + 1) % kBufferKeys;
  --g_keys.count;
  return key;
}

}  // namespace

void bios_keyboard_service(Regs& regs) {
  switch (regs.ah()) {
    case 0x00:
      while (!bios_key_ready()) {
        if (!keyboard_key_can_come()) {
          regs.ax = kEnterKey;  // nothing will ever be typed: a batch run goes on
          return;
        }
        poll();
      }
      regs.ax = read_key();
      break;
    case 0x01:
      poll();
      regs.zero_flag = !bios_key_ready();
      break;
    default: break;
  }
}

bool bios_key_ready() { return g_keys.count > 0; }

void bios_keyboard_reset() {
  g_keys = Keystrokes{};
  setvect(9, bios_keyboard_handler);
}

}  // namespace pc
