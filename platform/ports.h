// The I/O port space. Every access is a point of contact with the machine:
// it costs time and lets due interrupts in before it is carried out. Each
// device installs the handlers of the ports it owns; this only dispatches.
#pragma once

#include <cstdint>

namespace pc {

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);

using PortReader = std::uint8_t (*)(std::uint16_t port);
using PortWriter = void (*)(std::uint16_t port, std::uint8_t value);

enum class PortUse : std::uint8_t {
  Plain,   // any access counts as the program doing something
  Polled,  // the reader itself tells the timeline whether a loop spins on it
  Burst,   // part of a programming in several writes (see set_burst_settler)
};

// The handlers of one port; a missing reader reads 0xFF (the bus floats
// high), a missing writer ignores the value.
void install_port(std::uint16_t port, PortReader read, PortWriter write, PortUse use = PortUse::Plain);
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
