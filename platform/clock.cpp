#include "clock.h"

#include <chrono>
#include <thread>

namespace pc {
namespace clock_state {

bool virtual_clock = true;
Nanos virtual_now = 0;

}  // namespace clock_state

namespace {

bool& g_virtual = clock_state::virtual_clock;
Nanos& g_virtual_now = clock_state::virtual_now;
std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

}  // namespace

Nanos clock_state::real_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_start)
      .count();
}

void clock_reset(bool virtual_clock) {
  g_virtual = virtual_clock;
  g_virtual_now = 0;
  g_start = std::chrono::steady_clock::now();
}

void clock_advance_to(Nanos t) {
  if (g_virtual) {
    if (t > g_virtual_now) g_virtual_now = t;
    return;
  }
  std::this_thread::sleep_until(g_start + std::chrono::nanoseconds(t));
}

void clock_hold(Nanos span) {
  if (g_virtual || span <= 0) return;
  g_start += std::chrono::nanoseconds(span);
}

}  // namespace pc
