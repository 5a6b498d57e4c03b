#include "keyboard_controller.h"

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

bool keyboard_busy() { return g_output_full || !g_pending.empty(); }

void keyboard_host_may_type(bool may) { g_host_may_type = may; }

bool keyboard_key_can_come() { return g_host_may_type || keyboard_busy(); }

void keyboard_reset() {
  g_pending.clear();
  g_output = 0;
  g_output_full = false;
  g_next_byte_at = 0;
  install_port(kPortData, keyboard_port_read, nullptr);
}

}  // namespace pc
