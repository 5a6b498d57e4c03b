#include "keyboard_controller.h"

#include <array>
#include <cstdio>
#include <deque>

#include "pic.h"
#include "ports.h"
#include "timeline.h"
#include "trace.h"

namespace pc {
namespace {

// A real keyboard sends a byte about every millisecond (11 bits at ~10 kHz).
constexpr Nanos kByteGap = 1 * kMillisecond;
constexpr std::uint16_t kPortData = 0x60;

std::deque<std::uint8_t> g_pending;
std::uint8_t g_output = 0;
bool g_output_full = false;
Nanos g_next_byte_at = 0;
bool g_host_may_type = true;

std::uint8_t keyboard_port_read(std::uint16_t) {
  g_output_full = false;
  timeline_reschedule();  // the next byte may come now
  return g_output;
}

// ---- the BIOS keyboard handler ----

// Characters of scan codes 0x00-0x39, plain and with Shift.
constexpr char kPlain[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] = "\0\x1b" "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";
static_assert(sizeof kPlain == 0x3A + 1 && sizeof kShifted == 0x3A + 1);

std::array<std::uint16_t, 16> g_bios_buffer{};
std::size_t g_bios_head = 0;
std::size_t g_bios_count = 0;
bool g_bios_prefix = false;
bool g_left_shift = false;
bool g_right_shift = false;

void bios_keyboard_handler() {
  const std::uint8_t byte = inp(kPortData);
  if (byte == 0xE0 || byte == 0xE1) {
    g_bios_prefix = true;
  } else {
    const bool extended = g_bios_prefix;
    g_bios_prefix = false;
    const std::uint8_t code = byte & 0x7F;
    const bool pressed = !(byte & 0x80);
    if (code == 0x2A && !extended) g_left_shift = pressed;
    if (code == 0x36 && !extended) g_right_shift = pressed;
    if (pressed && code != 0x1D && code != 0x38 && code != 0x2A && code != 0x36 && g_bios_count < 16) {
      char ch = 0;
      if (code < 0x3A && !(extended && code != 0x1C)) ch = (g_left_shift || g_right_shift) ? kShifted[code] : kPlain[code];
      g_bios_buffer[(g_bios_head + g_bios_count++) % 16] =
          static_cast<std::uint16_t>(code << 8 | static_cast<std::uint8_t>(ch));
    }
  }
  outp(0x20, 0x20);
}

}  // namespace

void keyboard_key(PcKey key, bool pressed) {
  if (key.extended) g_pending.push_back(0xE0);
  g_pending.push_back(static_cast<std::uint8_t>(pressed ? key.code : key.code | 0x80));
  timeline_reschedule();
}

void keyboard_raw(std::uint8_t byte) {
  g_pending.push_back(byte);
  timeline_reschedule();
}

void keyboard_update() {
  if (g_output_full || g_pending.empty() || now() < g_next_byte_at) return;
  g_output = g_pending.front();
  g_pending.pop_front();
  g_output_full = true;
  g_next_byte_at = now() + kByteGap;
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", g_output);
  trace("key", text);
  raise_irq(1);
}

Nanos keyboard_next_event() {
  if (g_output_full || g_pending.empty()) return kNever;
  return std::max(now(), g_next_byte_at);
}

bool bios_key_ready() { return g_bios_count > 0; }

bool keyboard_busy() { return g_output_full || !g_pending.empty(); }

std::uint16_t bios_read_key() {
  if (g_bios_count == 0) return 0;
  const std::uint16_t key = g_bios_buffer[g_bios_head];
  g_bios_head = (g_bios_head + 1) % 16;
  --g_bios_count;
  return key;
}

void keyboard_host_may_type(bool may) { g_host_may_type = may; }

bool keyboard_key_can_come() { return g_host_may_type || keyboard_busy() || bios_key_ready(); }

void keyboard_reset() {
  g_pending.clear();
  g_output = 0;
  g_output_full = false;
  g_next_byte_at = 0;
  g_bios_head = 0;
  g_bios_count = 0;
  g_bios_prefix = false;
  g_left_shift = g_right_shift = false;
  setvect(9, bios_keyboard_handler);
  install_port(kPortData, keyboard_port_read, nullptr);
}

}  // namespace pc
