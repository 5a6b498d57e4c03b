#include "pit.h"

#include <algorithm>
#include <cmath>

#include "pic.h"
#include "ports.h"
#include "timeline.h"

namespace pc {
namespace {

// Bits 4-5 of a mode byte: how the count is read and written.
enum class AccessMode : std::uint8_t { Latch = 0, Low = 1, High = 2, Both = 3 };

// The mode register's byte (port 43h): channel, access mode, counting mode.
struct ModeByte {
  std::uint8_t value;
  int channel() const { return value >> 6; }  // 3: the read-back command
  AccessMode access() const { return static_cast<AccessMode>((value >> 4) & 3); }
};

constexpr std::uint16_t kPortChannel0 = 0x40;
constexpr std::uint16_t kPortMode = 0x43;

struct Channel {
  std::uint32_t divisor = 65536;  // a count of 0 means 65536
  AccessMode access = AccessMode::Both;
  bool expect_high = false;       // the next write of a two-byte access is the high byte
  std::uint8_t low = 0;
  Nanos start = 0;                // when the count was loaded
  bool latched = false;
  std::uint16_t latch = 0;
  bool read_high = false;
};

Channel g_channels[3];
std::int64_t g_irq0_periods = 0;  // periods of channel 0 already signalled since `start`
Nanos g_next_irq0 = 0;            // when the next period ends: kept, not worked out at every contact
void (*g_channel2_listener)() = nullptr;

Nanos irq0_time(std::int64_t period) {
  return g_channels[0].start + std::llround(static_cast<double>(period) * g_channels[0].divisor * 1e9 / kPitHz);
}

void schedule_irq0() { g_next_irq0 = irq0_time(g_irq0_periods + 1); }

// Mode 3 counts down by 2 from the divisor and reloads twice a period; the
// count's lowest bit always reads 0.
std::uint16_t count_at(const Channel& channel, Nanos t) {
  const double clocks = static_cast<double>(t - channel.start) * kPitHz / 1e9;
  // The whole clocks into the half period, as fmod(clocks, divisor / 2)
  // gives them, in integers: in half clocks, so that an odd divisor's half
  // stays whole (doubling a double is exact).
  const auto half_clocks = static_cast<std::int64_t>(std::floor(2 * std::max(clocks, 0.0)));
  const auto into_half = static_cast<std::uint32_t>(half_clocks % channel.divisor) / 2;
  const auto count = static_cast<std::uint32_t>(channel.divisor - 2 * into_half);
  return static_cast<std::uint16_t>(count & 0xFFFE);
}

void load(int index, std::uint32_t count) {
  Channel& channel = g_channels[index];
  channel.divisor = count == 0 ? 65536 : count;
  channel.start = now();
  if (index == 0) {
    g_irq0_periods = 0;
    schedule_irq0();
    timeline_reschedule();
  }
  if (index == 2 && g_channel2_listener) g_channel2_listener();
}

void write_count(int index, std::uint8_t value) {
  Channel& channel = g_channels[index];
  switch (channel.access) {
    case AccessMode::Low: load(index, value); break;
    case AccessMode::High: load(index, static_cast<std::uint32_t>(value) << 8); break;
    default:
      if (!channel.expect_high) {
        channel.low = value;
        channel.expect_high = true;
      } else {
        channel.expect_high = false;
        load(index, static_cast<std::uint32_t>(value) << 8 | channel.low);
      }
  }
}

std::uint8_t read_count(int index) {
  Channel& channel = g_channels[index];
  const std::uint16_t value = channel.latched ? channel.latch : count_at(channel, now());
  std::uint8_t byte = 0;
  if (channel.access == AccessMode::Low) {
    byte = static_cast<std::uint8_t>(value);
    channel.latched = false;
  } else if (channel.access == AccessMode::High) {
    byte = static_cast<std::uint8_t>(value >> 8);
    channel.latched = false;
  } else if (!channel.read_high) {
    byte = static_cast<std::uint8_t>(value);
    channel.read_high = true;
  } else {
    byte = static_cast<std::uint8_t>(value >> 8);
    channel.read_high = false;
    channel.latched = false;
  }
  return byte;
}

void write_mode(ModeByte mode) {
  const int index = mode.channel();
  if (index == 3) return;  // read-back command: not needed by these programs
  Channel& channel = g_channels[index];
  const AccessMode access = mode.access();
  if (access == AccessMode::Latch) {  // counter latch command
    if (!channel.latched) {
      channel.latched = true;
      channel.latch = count_at(channel, now());
      channel.read_high = false;
    }
    return;
  }
  channel.access = access;
  channel.expect_high = false;
  channel.read_high = false;
  channel.latched = false;
}

}  // namespace

std::uint8_t pit_read(std::uint16_t port) {
  if (port >= kPortChannel0 && port < kPortMode) return read_count(port - kPortChannel0);
  return 0xFF;
}

void pit_write(std::uint16_t port, std::uint8_t value) {
  if (port == kPortMode) {
    write_mode(ModeByte{value});
  } else if (port >= kPortChannel0 && port < kPortMode) {
    write_count(port - kPortChannel0, value);
  }
}

std::uint32_t pit_divisor0() { return g_channels[0].divisor; }
std::uint32_t pit_divisor2() { return g_channels[2].divisor; }

Nanos pit_next_irq0() { return g_next_irq0; }

Nanos pit_next_reload0(Nanos t) {
  const Channel& channel = g_channels[0];
  const double half_nanos = channel.divisor / 2.0 * 1e9 / kPitHz;
  const double halves = std::floor(static_cast<double>(t - channel.start) / half_nanos) + 1;
  return channel.start + static_cast<Nanos>(std::ceil(halves * half_nanos));
}

void pit_update() {
  const Nanos t = now();
  if (g_next_irq0 > t) return;
  // The request line is a latch: periods that passed while the request was
  // still pending are one request, as on the PC. A program held off for
  // long resumes from the present rather than catching up.
  while (g_next_irq0 <= t) {
    ++g_irq0_periods;
    schedule_irq0();
  }
  raise_irq(0);
}

void pit_set_channel2_listener(void (*listener)()) { g_channel2_listener = listener; }

void pit_reset() {
  for (Channel& channel : g_channels) channel = Channel{};
  g_irq0_periods = 0;
  schedule_irq0();
  for (std::uint16_t port = kPortChannel0; port < kPortMode; ++port) install_port(port, pit_read, pit_write);
  install_port(kPortMode, nullptr, pit_write);
}

}  // namespace pc
