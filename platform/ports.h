// The I/O port space. Every access is a point of contact with the machine:
// it costs time and lets due interrupts in before it is carried out. Each
// device installs the handlers of the ports it owns; this only dispatches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);
// A run of writes to one port (rep outsb): the machine ends up exactly as
// after `count` calls of outp, each its contact and its microsecond. Where
// the port takes runs and nothing falls due among them, they go in one step;
// the write at which something falls due goes alone.
void outsb(std::uint16_t port, const std::uint8_t* bytes, std::size_t count);

using PortReader = std::uint8_t (*)(std::uint16_t port);
using PortWriter = void (*)(std::uint16_t port, std::uint8_t value);
using PortRunWriter = void (*)(std::uint16_t port, const std::uint8_t* bytes, std::size_t count);

enum class PortUse : std::uint8_t {
  Plain,   // any access counts as the program doing something
  Polled,  // the reader itself tells the timeline whether a loop spins on it
  Burst,   // part of a programming in several writes (see set_burst_settler)
};

// The handlers of one port; a missing reader reads 0xFF (the bus floats
// high), a missing writer ignores the value.
void install_port(std::uint16_t port, PortReader read, PortWriter write, PortUse use = PortUse::Plain);
// A port's writer for runs, after install_port (which drops it): only for a
// port whose writes touch nothing on the timeline (no interrupt, no event
// moved, no burst, no look at the clock), and it must leave the device as
// the port's writer given the same bytes one by one would.
void install_port_run(std::uint16_t port, PortRunWriter write_run);
// Another device's port taken into a burst of its own (the speaker's
// programming uses the timer's ports 42h and 43h).
void set_port_use(std::uint16_t port, PortUse use);
// No port answers any more, and the access counts start again.
void ports_reset();

// Access counts per port, for tests and measurements.
std::uint64_t port_reads(std::uint16_t port);
std::uint64_t port_writes(std::uint16_t port);
void reset_port_counts();

}  // namespace pc
