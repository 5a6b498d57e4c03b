#include "timeline.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

#include "backend.h"

namespace pc {

namespace timeline_state {
Nanos due = 0;
Nanos present_at = 0;
volatile std::sig_atomic_t break_requested = 0;
bool breaks_held = false;
bool burst_open = false;
void (*settle)() = nullptr;
int streak = 0;
}  // namespace timeline_state

namespace {

using timeline_state::due;
using timeline_state::present_at;

// Reads of an unchanging port value, and polls of unchanging key states, that
// make a spin loop: after that many the machine moves on to the next change.
constexpr int kSpinReads = 3;
constexpr int kIdlePolls = 64;
// Host events are taken at least this often while the program runs.
constexpr Nanos kPumpInterval = 2 * kMillisecond;

struct Timeline {
  std::span<const Device> devices;
  Backend* host = nullptr;
  Nanos last_pump = 0;
  bool updating = false;
  void (*break_handler)() = nullptr;
  void (*rewind_handler)() = nullptr;
  bool (*rewind_allowed)() = nullptr;
  bool rewind_asked = false;
  Nanos host_events_at = 0;  // see host_event_moment
  bool break_taken = false;
  std::uint64_t host_events_taken = 0;
};

Timeline g_timeline;
std::uint64_t g_power_ons = 0;
// Set by a signal handler or the host; taken at the next contact outside an
// interrupt handler.
volatile std::sig_atomic_t& g_break_requested = timeline_state::break_requested;

using timeline_state::break_due;

// When the devices next have something to do: the earliest of their own
// next events and the host's next turn to take events.
Nanos next_due() {
  Nanos next = g_timeline.last_pump + kPumpInterval;
  for (const Device& device : g_timeline.devices) {
    if (device.next_event) next = std::min(next, device.next_event());
  }
  return next;
}

// Brings every device up to date, and takes the host's events when they are
// due (never inside an interrupt handler: the handler runs to its end first).
// A contact before anything is due returns at once: a device that changes
// what it has to do, other than by its own update, says so (timeline_reschedule).
void update_devices_now() {
  if (g_timeline.updating) return;
  g_timeline.updating = true;
  for (const Device& device : g_timeline.devices) {
    if (device.update) device.update();
  }
  const Nanos t = now();
  if (!in_interrupt() && t - g_timeline.last_pump >= kPumpInterval) {
    g_timeline.last_pump = t;
    // This update has passed the devices by: what the host brings comes in
    // at the next moment, as a script's event of that moment would.
    g_timeline.host_events_at = t + 1;
    g_timeline.host->pump();
  }
  if (break_due() && !in_interrupt()) {
    g_break_requested = 0;
    g_timeline.break_taken = true;
    if (g_timeline.break_handler) g_timeline.break_handler();
  }
  const bool rewind = g_timeline.rewind_asked && !in_interrupt();
  due = g_timeline.rewind_asked ? 0 : next_due();
  g_timeline.updating = false;
  if (rewind) {
    g_timeline.rewind_asked = false;
    if (g_timeline.rewind_handler) g_timeline.rewind_handler();  // which may not return
  }
}

// The host shows each frame once, after the interrupts due have run, so
// that drawing never makes a tick late; and never inside a handler, so a
// frame never shows the program halfway through one.
void present_now() {
  if (g_timeline.updating || in_interrupt()) return;
  present_at = g_timeline.host->present();
}

// Moves time on to `target`: headless the clock jumps there, in a window the
// host sleeps towards it (a host event may end the sleep early). Then lets in
// what is due.
void step_towards(Nanos target) {
  while (target > now()) {
    const Backend::Idle idle = g_timeline.host->idle_until(target);
    if (idle != Backend::Idle::Woken || in_interrupt()) break;
    // The wait ends where real time stands, and the host's events come in
    // right there, as a script's events end a wait at their moment.
    clock_catch_up(target);
    g_timeline.last_pump = now();
    g_timeline.host_events_at = now();
    const std::uint64_t taken = g_timeline.host_events_taken;
    g_timeline.host->pump();
    due = 0;  // the host's events may have given the devices work
    // A wake that brought the machine nothing (the window's own business)
    // is no moment of the run's: the wait goes on, as it would headless.
    if (g_timeline.host_events_taken != taken || break_due() || g_timeline.rewind_asked) break;
  }
  timeline_state::update_devices();
  deliver_interrupts();
  timeline_state::present_if_due();
}
}  // namespace

void timeline_state::update_devices() { update_devices_now(); }
void timeline_state::present_if_due() {
  if (now() >= present_at) present_now();
}

void timeline_start(bool virtual_clock, std::span<const Device> devices, Backend& host) {
  g_timeline = Timeline{};
  g_break_requested = 0;
  timeline_state::breaks_held = false;
  due = 0;
  present_at = 0;
  timeline_state::burst_open = false;
  timeline_state::streak = 0;
  ++g_power_ons;
  g_timeline.devices = devices;
  g_timeline.host = &host;
  clock_reset(virtual_clock);
  for (const Device& device : devices) {
    if (device.reset) device.reset();
  }
}

void timeline_set_host(Backend& host) { g_timeline.host = &host; }

void timeline_reschedule() { due = 0; }

std::uint64_t power_ons() { return g_power_ons; }

void spin(Nanos change_at) {
  if (++timeline_state::streak < kSpinReads) return;
  timeline_state::streak = 0;
  wait_until(std::min(change_at, next_event_time()));
}

void poll() {
  settle_bursts();
  contact();
  if (++timeline_state::streak < kIdlePolls) return;
  timeline_state::streak = 0;
  // Nothing changes a key state but an interrupt: sleep until the next thing
  // happens, and no longer, so that a short tap is seen while it is down.
  const Nanos next = next_event_time();
  if (next != kNever) step_towards(next);
}

void wait_until(Nanos t) {
  settle_bursts();
  while (now() < t) step_towards(std::min(t, next_event_time()));
}

Nanos next_event_time() {
  Nanos next = kNever;
  for (const Device& device : g_timeline.devices) {
    if (device.next_event) next = std::min(next, device.next_event());
  }
  // The host's own moments (its frames) are not asked: they are no moments
  // of the machine's, and a wait must end where it would end headless.
  if (break_due()) return now();
  return next;
}

Nanos host_event_moment() { return g_timeline.host_events_at; }

void host_event_taken() { ++g_timeline.host_events_taken; }


void set_burst_settler(void (*settle)()) { timeline_state::settle = settle; }

void set_break_handler(void (*handler)()) { g_timeline.break_handler = handler; }

void request_break() { g_break_requested = 1; }

void hold_breaks(bool held) {
  timeline_state::breaks_held = held;
  if (!held && g_break_requested) due = 0;  // taken at the next contact
}

void set_rewind_handler(void (*handler)(), bool (*allowed)()) {
  g_timeline.rewind_handler = handler;
  g_timeline.rewind_allowed = allowed;
}

void request_rewind() {
  if (!g_timeline.rewind_handler || g_timeline.rewind_asked) return;
  if (g_timeline.rewind_allowed && !g_timeline.rewind_allowed()) return;
  g_timeline.rewind_asked = true;
  due = 0;
}

bool break_requested() { return g_break_requested != 0; }

bool rewind_requested() { return g_timeline.rewind_asked; }

bool break_taken() { return g_timeline.break_taken; }

}  // namespace pc
