#include "stop_signals.h"

#include <array>
#include <csignal>

#include "timeline.h"

namespace pc {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_break_signal = 0;

void on_signal(int signal_number) {
  if (break_requested()) {
    // Asked twice and nothing took it: leave the hard way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_break_signal = signal_number;
  request_break();
}

}  // namespace

void take_stop_signals() {
  g_break_signal = 0;
  for (const int signal_number : kStopSignals) std::signal(signal_number, on_signal);
}

void leave_stop_signals() {
  for (const int signal_number : kStopSignals) std::signal(signal_number, SIG_DFL);
}

int break_signal() { return g_break_signal; }

}  // namespace pc
