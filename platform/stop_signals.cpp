#include "stop_signals.h"

#include <signal.h>

#include <array>
#include <csignal>

#include "capture.h"
#include "timeline.h"

namespace pc {
namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_break_signal = 0;
volatile std::sig_atomic_t g_at_once = 0;  // the machine switched off: no break to ask for

void on_signal(int signal_number) {
  if (g_at_once || break_requested()) {
    // Asked twice and nothing took it, or nothing takes it any more: leave
    // the hard way, with no video cut off left to pass for a whole one.
    capture_remove_unfinished();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_break_signal = signal_number;
  request_break();
}

// The stop signals ignored when the program started (nohup, trap ''): they
// stay so, and are not taken.
std::array<bool, kStopSignals.size()> g_ignored{};

}  // namespace

void take_stop_signals() {
  g_break_signal = 0;
  g_at_once = 0;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    struct sigaction before {};
    sigaction(kStopSignals[i], nullptr, &before);
    // Taken already (a program started again) is not what came before.
    if (before.sa_handler != on_signal) g_ignored[i] = before.sa_handler == SIG_IGN;
    if (!g_ignored[i]) std::signal(kStopSignals[i], on_signal);
  }
}

void leave_stop_signals() { g_at_once = 1; }

int break_signal() { return g_break_signal; }

}  // namespace pc
