// The ground floor: the machine's one timeline. Every device is brought up to
// date at each point of contact and asked when it next changes by itself;
// here alone is decided what is due, when interrupts come in, when the host
// shows a frame or takes its events, and when it may sleep.
#pragma once

#include <csignal>
#include <cstdint>
#include <span>

#include "clock.h"

namespace pc {

class Backend;

// A device on the timeline. Any of the three may be missing.
struct Device {
  void (*reset)();        // at power-on, in the table's order
  void (*update)();       // at every contact: catch up with the clock (may raise an IRQ)
  Nanos (*next_event)();  // the next moment it changes by itself; kNever when nothing is coming
};

// Starts the timeline afresh: the clock (virtual, or paced by a window), then every
// device's reset in the table's order (the port map's among them). The table and the host must outlive
// the run.
void timeline_start(bool virtual_clock, std::span<const Device> devices, Backend& host);
// How many times the timeline has started: a program-side library keeps its
// state for one run of the machine.
std::uint64_t power_ons();
// A device's next event moved by something other than its own update (the
// program reprogrammed it, the host handed it input): the timeline asks
// every device again at the next contact.
void timeline_reschedule();
// Another host from now on (one that could not start is replaced).
void timeline_set_host(Backend& host);
// The machine moment at which an event the host hands in now is taken in:
// where a recording made of it puts it, so that the recording played as a
// script gives the very same run. Taken in at a contact's update, it reaches
// the devices at the next one; taken in on waking from a wait, at once.
Nanos host_event_moment();
// The machine took in an event from the host (it will be in the recording).
void host_event_taken();

namespace timeline_state {
extern Nanos due;         // the next moment a device or the host has something to do
extern Nanos present_at;  // the next moment the host shows a frame
extern volatile std::sig_atomic_t break_requested;
extern bool breaks_held;  // a break asked for waits (hold_breaks)
extern bool burst_open;
extern void (*settle)();
extern int streak;  // unchanging reads or polls in a row
extern std::uint8_t irq_requested;  // the interrupt controller's request lines
void update_devices();
void present_if_due();
// A break asked for and not held: taken at the next contact.
inline bool break_due() { return break_requested && !breaks_held; }
}  // namespace timeline_state

// The timeline's one tie to a device, owned by the interrupt controller
// (pic.cpp): it lets in what is due at each contact, and no host is called
// while one of its handlers runs.
void deliver_interrupts();
bool in_interrupt();

// A point of contact: costs time, brings the devices up to date, lets due
// interrupts in, and outside interrupts shows a due frame. Done at every
// port access, so the common case, nothing due, is a few comparisons here.
inline void contact() {
  namespace t = timeline_state;
  clock_state::virtual_now += kContactCost;
  if (now() >= t::due || t::break_due()) t::update_devices();
  if (t::irq_requested) deliver_interrupts();
  if (now() >= t::present_at) t::present_if_due();
}
// How many of the next `wanted` contacts would do nothing but cost their
// time: none reaches what is due or a frame, and no interrupt or break waits.
// A run of port writes makes that many in one step (quiet_contacts_made).
inline std::uint64_t quiet_contacts(std::uint64_t wanted) {
  namespace t = timeline_state;
  if (t::irq_requested || t::break_due()) return 0;
  const Nanos limit = t::due < t::present_at ? t::due : t::present_at;
  // The last of them, at now() + quiet * kContactCost, must stay below it.
  if (limit - now() <= kContactCost) return 0;
  const auto quiet = static_cast<std::uint64_t>((limit - 1 - now()) / kContactCost);
  return quiet < wanted ? quiet : wanted;
}
inline void quiet_contacts_made(std::uint64_t n) {
  clock_state::virtual_now += static_cast<Nanos>(n) * kContactCost;
}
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
inline void activity() { timeline_state::streak = 0; }
// The program read a value that cannot change before `change_at` unless an
// interrupt or a host event comes: a spin loop around it may skip ahead.
void spin(Nanos change_at);

// Writes to some ports make up one programming of a device (the speaker's
// gate, mode and divisor): the device settles them at the next access to any
// other port, or when the program waits.
void set_burst_settler(void (*settle)());
// A device began such a programming: the next other access settles it.
inline void open_burst() { timeline_state::burst_open = true; }
inline void settle_bursts() {
  if (!timeline_state::burst_open) return;
  timeline_state::burst_open = false;
  if (timeline_state::settle) timeline_state::settle();
}

// Ctrl-Break (int 23h): the host asks the program to stop (window closed,
// interrupt signal; safe from a signal handler); the handler runs at the next
// contact outside an interrupt. The machine sets the default one, which
// ends the program; a program may set its own.
void set_break_handler(void (*handler)());
void request_break();
bool break_requested();
// While held, a break asked for waits (a kept run catching up is ended only
// once it is whole again); a second stop signal still ends the process.
void hold_breaks(bool held);
// A rewind asked for (the host's key, a script's line): taken as a break is,
// at the next contact outside an interrupt, by the machine's handler; not
// taken where the machine has set none, nor where `allowed` (asked as the
// rewind is asked for) says no, having said why.
void set_rewind_handler(void (*handler)(), bool (*allowed)());
void request_rewind();
// A rewind asked for and not yet taken.
bool rewind_requested();
// A break was taken this run: the program was asked to stop, not ended by
// itself.
bool break_taken();

}  // namespace pc
