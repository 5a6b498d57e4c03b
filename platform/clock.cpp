#include "clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pc {
namespace clock_state {

Nanos virtual_now = 0;

}  // namespace clock_state

namespace {

using Steady = std::chrono::steady_clock;

bool g_virtual = true;
bool g_fast = false;
Nanos& g_now = clock_state::virtual_now;
// Paced: the real moment of machine time 0. A hold or a fall behind moves it
// later; the audio thread reads it.
std::atomic<Steady::rep> g_start{Steady::now().time_since_epoch().count()};

Steady::time_point start() { return Steady::time_point(Steady::duration(g_start.load(std::memory_order_relaxed))); }

Nanos real_moment() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start()).count();
}

void move_start(Nanos by) {
  g_start.fetch_add(std::chrono::duration_cast<Steady::duration>(std::chrono::nanoseconds(by)).count(),
                    std::memory_order_relaxed);
}

}  // namespace

bool clock_is_virtual() { return g_virtual; }

void clock_reset(bool virtual_clock) {
  g_virtual = virtual_clock;
  g_fast = false;
  g_now = 0;
  g_start.store(Steady::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void clock_advance_to(Nanos t) {
  if (t <= g_now) return;
  if (!g_virtual && !g_fast) {
    const Nanos behind = real_moment() - t;
    if (behind > 0) {
      move_start(behind);  // what the program fell behind stays behind
    } else {
      std::this_thread::sleep_until(start() + std::chrono::nanoseconds(t));
    }
  }
  g_now = t;
}

Nanos clock_real_wait(Nanos t) {
  if (g_virtual) return t - g_now;
  if (g_fast) return 0;
  const Nanos left = t - real_moment();
  return left > 0 ? left : 0;
}

void clock_catch_up(Nanos target) {
  if (g_virtual || g_fast) return;
  const Nanos reached = real_moment();
  if (reached > g_now) g_now = reached < target ? reached : target;
}

void clock_hold(bool held) {
  static Nanos held_at = -1;  // the real moment the hold began
  if (g_virtual) return;
  if (held && held_at < 0) {
    held_at = real_moment();
  } else if (!held && held_at >= 0) {
    move_start(real_moment() - held_at);
    held_at = -1;
  }
}

void clock_fast(bool on) {
  if (g_virtual || on == g_fast) return;
  g_fast = on;
  // Real time takes up where the machine stands, neither ahead nor behind.
  if (!on) move_start(real_moment() - g_now);
}

bool clock_is_fast() { return g_fast; }

Nanos clock_paced_now() { return g_virtual ? g_now : real_moment(); }

}  // namespace pc
