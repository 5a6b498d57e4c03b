#include "keyboard.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <deque>
#include <limits>

#include "machine.h"
#include "pic.h"
#include "ports.h"

namespace pc {
namespace {

struct NamedKey {
  const char* name;
  std::uint8_t code;
  bool extended;
};

// Scan code set 1, as the controller delivers it at port 60h: a key's make
// code, its break code with bit 7 set; the flagged keys come behind E0h.
constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x01, false},      {"1", 0x02, false},       {"2", 0x03, false},       {"3", 0x04, false},
    {"4", 0x05, false},        {"5", 0x06, false},       {"6", 0x07, false},       {"7", 0x08, false},
    {"8", 0x09, false},        {"9", 0x0A, false},       {"0", 0x0B, false},       {"backspace", 0x0E, false},
    {"tab", 0x0F, false},      {"q", 0x10, false},       {"w", 0x11, false},       {"e", 0x12, false},
    {"r", 0x13, false},        {"t", 0x14, false},       {"y", 0x15, false},       {"u", 0x16, false},
    {"i", 0x17, false},        {"o", 0x18, false},       {"p", 0x19, false},       {"enter", 0x1C, false},
    {"ctrl", 0x1D, false},     {"a", 0x1E, false},       {"s", 0x1F, false},       {"d", 0x20, false},
    {"f", 0x21, false},        {"g", 0x22, false},       {"h", 0x23, false},       {"j", 0x24, false},
    {"k", 0x25, false},        {"l", 0x26, false},       {"lshift", 0x2A, false},  {"z", 0x2C, false},
    {"x", 0x2D, false},        {"c", 0x2E, false},       {"v", 0x2F, false},       {"b", 0x30, false},
    {"n", 0x31, false},        {"m", 0x32, false},       {"rshift", 0x36, false},  {"kp*", 0x37, false},
    {"alt", 0x38, false},      {"space", 0x39, false},   {"f1", 0x3B, false},      {"f2", 0x3C, false},
    {"f3", 0x3D, false},       {"f4", 0x3E, false},      {"f5", 0x3F, false},      {"f6", 0x40, false},
    {"f7", 0x41, false},       {"f8", 0x42, false},      {"f9", 0x43, false},      {"f10", 0x44, false},
    {"kp7", 0x47, false},      {"kp8", 0x48, false},     {"kp9", 0x49, false},     {"kp-", 0x4A, false},
    {"kp4", 0x4B, false},      {"kp5", 0x4C, false},     {"kp6", 0x4D, false},     {"kp+", 0x4E, false},
    {"kp1", 0x4F, false},      {"kp2", 0x50, false},     {"kp3", 0x51, false},     {"kp0", 0x52, false},
    {"f11", 0x57, false},      {"f12", 0x58, false},     {"kpenter", 0x1C, true},  {"home", 0x47, true},
    {"up", 0x48, true},        {"pageup", 0x49, true},   {"left", 0x4B, true},     {"right", 0x4D, true},
    {"end", 0x4F, true},       {"down", 0x50, true},     {"pagedown", 0x51, true}, {"insert", 0x52, true},
    {"delete", 0x53, true},
};

// A real keyboard sends a byte about every millisecond (11 bits at ~10 kHz).
constexpr Nanos kByteGap = 1 * kMillisecond;
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

std::deque<std::uint8_t> g_pending;
std::uint8_t g_output = 0;
bool g_output_full = false;
Nanos g_next_byte_at = 0;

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
  const std::uint8_t byte = inp(0x60);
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

std::optional<PcKey> key_by_name(const std::string& name) {
  for (const NamedKey& key : kNamedKeys) {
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
  for (const NamedKey& named : kNamedKeys) {
    if (named.code == key.code && named.extended == key.extended) return named.name;
  }
  return "";
}

void keyboard_key(PcKey key, bool pressed) {
  if (key.extended) g_pending.push_back(0xE0);
  g_pending.push_back(static_cast<std::uint8_t>(pressed ? key.code : key.code | 0x80));
}

void keyboard_raw(std::uint8_t byte) { g_pending.push_back(byte); }

std::uint8_t keyboard_port_read() {
  g_output_full = false;
  return g_output;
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
}

}  // namespace pc
