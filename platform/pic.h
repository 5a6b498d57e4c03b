// The interrupt controller (8259) and the interrupt vector table.
// Interrupts are delivered only at the program's points of contact with the
// machine, one at a time, with the main line held off: there are no threads.
#pragma once

#include <cstdint>

#include "timeline.h"

namespace pc {

using Isr = void (*)();  // an interrupt handler: entered with interrupts off

// DOS services 35h (get vector) and 25h (set vector).
Isr getvect(std::uint8_t vector);
void setvect(std::uint8_t vector, Isr handler);

// A device asks for an interrupt on an IRQ line (0 timer, 1 keyboard).
void raise_irq(int irq);

// deliver_interrupts() and in_interrupt(), which the timeline calls, are
// declared in timeline.h: delivery is every interrupt that is due and not
// masked by an in-service one, and nothing inside a handler (interrupts off).

// Port 0x20 (command): 0x20 is the non-specific end of interrupt.
void pic_write_command(std::uint8_t value);

void pic_reset();

}  // namespace pc
