#include "ports.h"

#include <array>

#include "keyboard.h"
#include "machine.h"
#include "pic.h"
#include "pit.h"
#include "speaker.h"
#include "vga.h"

namespace pc {
namespace {

// The ISA I/O space that the programs use lies below 0x400.
constexpr std::size_t kCountedPorts = 0x400;
std::array<std::uint64_t, kCountedPorts> g_reads{};
std::array<std::uint64_t, kCountedPorts> g_writes{};

// The retrace pulse lasts 63.6 us. A program that spins on the status
// register never misses one; when the host slept through a whole pulse on
// the program's behalf, the next read still reports it.
Nanos g_last_status_read = -1;
std::uint64_t g_sleeps_at_status_read = 0;

std::uint8_t read_status() {
  const Nanos t = now();
  std::uint8_t status = vga_input_status();
  if (status == 0 && g_last_status_read >= 0 && sleeps_so_far() != g_sleeps_at_status_read) {
    const std::int64_t frame = frame_at(t);
    for (std::int64_t f = frame; f >= 0 && retrace_end(f) > g_last_status_read; --f) {
      if (retrace_start(f) > g_last_status_read && retrace_end(f) <= t) status = 0x08;
    }
  }
  g_last_status_read = t;
  g_sleeps_at_status_read = sleeps_so_far();
  return status;
}

bool is_speaker_port(std::uint16_t port) { return port == 0x42 || port == 0x43 || port == 0x61; }

}  // namespace

std::uint8_t inp(std::uint16_t port) {
  if (!is_speaker_port(port)) speaker_settle();
  contact();
  if (port < kCountedPorts) ++g_reads[port];
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42: activity(); return pit_read(port);
    case 0x60: activity(); return keyboard_port_read();
    case 0x61: activity(); return speaker_port_read();
    case 0x3DA: {
      const std::uint8_t status = read_status();
      // Only a wait for the retrace is worth skipping: the pulse itself is
      // over within some 64 reads, and quick reads inside it must all see it.
      if (status == 0) {
        spin(next_retrace_change(now()));
      } else {
        activity();
      }
      return status;
    }
    default:
      activity();
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void outp(std::uint16_t port, std::uint8_t value) {
  if (!is_speaker_port(port)) speaker_settle();
  contact();
  activity();
  if (port < kCountedPorts) ++g_writes[port];
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: pit_write(port, value); break;
    case 0x61: speaker_port_write(value); break;
    case 0x20: pic_write_command(value); break;
    case 0x3C8: dac_write_index(value); break;
    case 0x3C9: dac_write_data(value); break;
    default: break;
  }
}

std::uint64_t port_reads(std::uint16_t port) { return port < kCountedPorts ? g_reads[port] : 0; }
std::uint64_t port_writes(std::uint16_t port) { return port < kCountedPorts ? g_writes[port] : 0; }

void reset_port_counts() {
  g_reads.fill(0);
  g_writes.fill(0);
  g_last_status_read = -1;
}

}  // namespace pc
