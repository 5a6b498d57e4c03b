// The I/O port space. Every access is a point of contact with the machine:
// it costs time and lets due interrupts in before it is carried out.
#pragma once

#include <cstdint>

namespace pc {

std::uint8_t inp(std::uint16_t port);
void outp(std::uint16_t port, std::uint8_t value);

// Access counts per port, for tests and measurements.
std::uint64_t port_reads(std::uint16_t port);
std::uint64_t port_writes(std::uint16_t port);
void reset_port_counts();

}  // namespace pc
