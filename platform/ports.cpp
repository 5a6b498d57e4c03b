#include "ports.h"

#include <array>

#include "timeline.h"

namespace pc {
namespace {

// The ISA I/O space that the programs use lies below 0x400.
constexpr std::size_t kPorts = 0x400;

struct Port {
  PortReader read = nullptr;
  PortWriter write = nullptr;
  PortRunWriter write_run = nullptr;
  PortUse use = PortUse::Plain;
};

std::array<Port, kPorts> g_ports{};
std::array<std::uint64_t, kPorts> g_reads{};
std::array<std::uint64_t, kPorts> g_writes{};

const Port& port_at(std::uint16_t port) {
  static const Port kNone{};
  return port < kPorts ? g_ports[port] : kNone;
}

}  // namespace

std::uint8_t inp(std::uint16_t port) {
  const Port& p = port_at(port);
  if (p.use != PortUse::Burst) settle_bursts();
  contact();
  if (port < kPorts) ++g_reads[port];
  if (p.use != PortUse::Polled) activity();
  return p.read ? p.read(port) : 0xFF;
}

void outp(std::uint16_t port, std::uint8_t value) {
  const Port& p = port_at(port);
  if (p.use != PortUse::Burst) settle_bursts();
  contact();
  activity();
  if (port < kPorts) ++g_writes[port];
  if (p.write) p.write(port, value);
}

void outsb(std::uint16_t port, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    // Looked up again after every lone write: its interrupt may have
    // installed other handlers.
    const Port& p = port_at(port);
    std::uint64_t run = 0;
    if (p.write_run) {
      // As the first of the writes would, before its contact.
      if (p.use != PortUse::Burst) settle_bursts();
      run = quiet_contacts(count);
    }
    if (run == 0) {
      outp(port, *bytes++);
      --count;
      continue;
    }
    quiet_contacts_made(run);
    activity();
    g_writes[port] += run;
    p.write_run(port, bytes, static_cast<std::size_t>(run));  // run <= count
    bytes += run;
    count -= run;
  }
}

void install_port(std::uint16_t port, PortReader read, PortWriter write, PortUse use) {
  if (port < kPorts) g_ports[port] = Port{read, write, nullptr, use};
}

void install_port_run(std::uint16_t port, PortRunWriter write_run) {
  if (port < kPorts) g_ports[port].write_run = write_run;
}

void set_port_use(std::uint16_t port, PortUse use) {
  if (port < kPorts) g_ports[port].use = use;
}

void ports_reset() {
  g_ports.fill(Port{});
  reset_port_counts();
}

std::uint64_t port_reads(std::uint16_t port) { return port < kPorts ? g_reads[port] : 0; }
std::uint64_t port_writes(std::uint16_t port) { return port < kPorts ? g_writes[port] : 0; }

void reset_port_counts() {
  g_reads.fill(0);
  g_writes.fill(0);
}

}  // namespace pc
