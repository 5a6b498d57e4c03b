// Measures the game timer in a window: the tick rate and how late ticks come
// while the program polls GetKey the way the game's loop does. Runs until Esc
// or the script's quit; prints its figures on the way out. With the argument
// "13h" it polls on the graphics screen, as the game's levels do; otherwise on
// the text screen, with its blinking cursor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <cstring>

#include "keyboard.h"
#include "screen.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pit.h"
#include "timer.h"

namespace {

pc::Nanos g_start = 0;
long g_ticks = 0;
pc::Nanos g_worst_late = 0;
pc::Nanos g_last_tick = 0;

void tick() {
  ++g_ticks;
  // Tick k is due k periods after the timer was programmed.
  const double period = 32767 * 1e9 / pc::kPitHz;
  const auto due = g_start + static_cast<pc::Nanos>(static_cast<double>(g_ticks) * period);
  g_worst_late = std::max(g_worst_late, pc::now() - due);
  g_last_tick = pc::now();
}

void report() {
  const double seconds = static_cast<double>(g_last_tick - g_start) / 1e9;
  std::printf("ticks %ld in %.3f s: %.4f per second (36.414 expected), worst lateness %.3f ms\n", g_ticks, seconds,
              static_cast<double>(g_ticks) / seconds, static_cast<double>(g_worst_late) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  pc::power_on();
  if (argc > 1 && std::strcmp(argv[1], "13h") == 0) SetDisplayMode(1);
  VornikKeyboard();
  GamesTimer(1);
  g_start = pc::now();
  SetTimerFunc(tick);
  std::atexit(report);
  while (!GetKey(27)) {
  }
  DosTimer();
  DosKeyboard();
}
