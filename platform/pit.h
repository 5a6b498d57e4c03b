// The programmable interval timer (8253/8254): channel 0 drives IRQ 0,
// channel 2 the speaker. Ports 0x40-0x43.
#pragma once

#include <cstdint>

#include "clock.h"

namespace pc {

// Input clock of the PIT: 1193182 Hz (a third of the PC's 3.579545 MHz colour
// burst crystal; see docs/hardware.md).
constexpr double kPitHz = 1'193'182.0;

std::uint8_t pit_read(std::uint16_t port);
void pit_write(std::uint16_t port, std::uint8_t value);

// Channel 0: its divisor (1 to 65536), the moment of its next IRQ 0, and the
// next moment its count starts over (mode 3 reloads twice a period).
std::uint32_t pit_divisor0();
Nanos pit_next_irq0();
Nanos pit_next_reload0(Nanos t);
// Raises IRQ 0 for every period that has ended by now.
void pit_update();

// Channel 2: the divisor last written (1 to 65536).
std::uint32_t pit_divisor2();
// Called when channel 2's divisor changes (the speaker listens).
void pit_set_channel2_listener(void (*listener)());

void pit_reset();

}  // namespace pc
