// The machine's one clock. Every device answers from it and every event is due
// at a moment of it. It moves only when the program waits, plus a small cost
// per contact, so that a run is the same run wherever it runs: headless it
// jumps to the end of each wait; in a window each wait also lasts until its
// moment of real time since power-on (the host sleeps), so the machine never
// runs ahead of the host's clock, and a program that falls behind real time
// (a slow host) leaves the clock behind with it, as a real PC would be.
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
// costs this much time, about an ISA bus cycle, so spin loops progress.
constexpr Nanos kContactCost = 1 * kMicrosecond;

namespace clock_state {
extern Nanos virtual_now;
}  // namespace clock_state

// Asked at every contact: one load.
inline Nanos now() { return clock_state::virtual_now; }
// Headless: nothing paces the clock against real time.
bool clock_is_virtual();

// Clock control for the machine itself (and tests): only the machine moves time.
void clock_reset(bool virtual_clock);
// Jumps to t (never backwards); paced, first sleeps until t's moment of real
// time, or not at all where the machine is already behind, which it then stays.
void clock_advance_to(Nanos t);
// Paced: how much real time is left until machine moment t is due (0 when
// it is already); headless, t - now().
Nanos clock_real_wait(Nanos t);
// Paced: a host event came early in a wait for `target`: the clock moves on
// to the moment real time has reached, at most `target` and never backwards,
// so that the event is taken in at the machine moment it came.
void clock_catch_up(Nanos target);
// The host holds the whole machine still (a paused window) from one call to
// the other: the pacing leaves that span of real time out, so machine time
// goes on from where it stood and the program cannot tell.
void clock_hold(bool held);
// Fast-forward (and a replay caught up at once): while on, no wait sleeps;
// turned off, the pacing goes on from where the machine stands.
void clock_fast(bool on);
bool clock_is_fast();
// The machine moment real time stands at, for another thread (the audio
// device), which may not read the machine's own clock: it follows the pacing.
Nanos clock_paced_now();

}  // namespace pc
