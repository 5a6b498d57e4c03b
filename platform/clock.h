// The machine's one clock. Every device answers from it and every event is due
// at a moment of it. In a window it follows real time; headless it is virtual
// and moves only when the program waits, plus a small cost per contact.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using Nanos = std::int64_t;  // nanoseconds since power-on

constexpr Nanos kMicrosecond = 1'000;
constexpr Nanos kMillisecond = 1'000'000;
constexpr Nanos kSecond = 1'000'000'000;
// No moment: what has nothing coming waits until then.
constexpr Nanos kNever = std::numeric_limits<Nanos>::max();

// Each contact of the program with the machine (a port access, a key poll)
// costs this much virtual time, about an ISA bus cycle, so spin loops progress.
constexpr Nanos kContactCost = 1 * kMicrosecond;

namespace clock_state {
extern bool virtual_clock;
extern Nanos virtual_now;
Nanos real_now();
}  // namespace clock_state

// Asked at every contact: the virtual clock is one load.
inline Nanos now() { return clock_state::virtual_clock ? clock_state::virtual_now : clock_state::real_now(); }
inline bool clock_is_virtual() { return clock_state::virtual_clock; }

// Clock control for the machine itself (and tests): only the machine moves time.
void clock_reset(bool virtual_clock);
void clock_advance_to(Nanos t);  // virtual: jump to t (never backwards); real: sleep until t
// The host held the whole machine still for `span` of real time (a paused
// window): the real clock leaves that span out, so machine time goes on from
// where it stood and the program cannot tell. A virtual clock never ran.
// Only while no other thread reads the clock (the audio device is held).
void clock_hold(Nanos span);

}  // namespace pc
