// The ground floor: the machine's one timeline. Every device is brought up to
// date at each point of contact and asked when it next changes by itself;
// here alone is decided what is due, when interrupts come in, when the host
// shows a frame or takes its events, and when it may sleep.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "clock.h"

namespace pc {

class Backend;

constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

// A device on the timeline. Any of the three may be missing.
struct Device {
  void (*reset)();        // at power-on, in the table's order
  void (*update)();       // at every contact: catch up with the clock (may raise an IRQ)
  Nanos (*next_event)();  // the next moment it changes by itself; kNever when nothing is coming
};

// Starts the timeline afresh: the clock (virtual or real), the port map,
// then every device's reset in order. The table and the host must outlive
// the run.
void timeline_start(bool virtual_clock, std::span<const Device> devices, Backend& host);
// How many times the timeline has started: a program-side library keeps its
// state for one run of the machine.
std::uint64_t power_ons();
// Another host from now on (one that could not start is replaced).
void timeline_set_host(Backend& host);

// A point of contact: costs time, brings the devices up to date, lets due
// interrupts in, and outside interrupts shows a due frame.
void contact();
// A poll of something that only an interrupt or a host event can change (a
// key state). Repeated polls with nothing else happening skip (headless) or
// sleep (window) to the next event instead of spinning.
void poll();
// The program waits until machine time t: the clock runs (or the host
// sleeps), interrupts and events are delivered on the way.
void wait_until(Nanos t);
// The earliest moment at which something can change on its own.
Nanos next_event_time();
// Something the program did that a spin detector must not treat as idle.
void activity();
// The program read a value that cannot change before `change_at` unless an
// interrupt or a host event comes: a spin loop around it may skip ahead.
void spin(Nanos change_at);
// How many times the host has slept on the program's behalf (window only).
std::uint64_t sleeps_so_far();

// Writes to some ports make up one programming of a device (the speaker's
// gate, mode and divisor): the device settles them at the next access to any
// other port, or when the program waits.
void set_burst_settler(void (*settle)());
void settle_bursts();

// Ctrl-Break (int 23h): the host asks the program to stop (window closed,
// interrupt signal; safe from a signal handler); the handler runs at the next
// contact outside an interrupt. The default one ends the program.
void set_break_handler(void (*handler)());
void request_break();
bool break_requested();

}  // namespace pc
