#include "machine.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include "backend.h"
#include "bios.h"
#include "display.h"
#include "pic.h"
#include "ports.h"
#include "script.h"
#include "vga.h"

namespace pc {
namespace {

constexpr Nanos kNever = std::numeric_limits<Nanos>::max();
// A headless run ends by itself this long after its script's last line.
constexpr Nanos kHeadlessGrace = 60 * kSecond;
// Reads of an unchanging port value, and polls of unchanging key states, that
// make a spin loop: after that many the machine moves on to the next change.
constexpr int kSpinReads = 3;
constexpr int kIdlePolls = 64;
// In a window, host events are taken at least this often while the program runs.
constexpr Nanos kPumpInterval = 2 * kMillisecond;

struct Machine {
  bool powered = false;
  bool headless = true;
  std::unique_ptr<Backend> backend;
  std::FILE* trace = nullptr;
  std::vector<ScriptEvent> events;
  std::size_t next_event = 0;
  Nanos auto_quit = kNever;
  int streak = 0;
  std::uint64_t sleeps = 0;
  std::int64_t presented_frame = -1;
  Nanos last_pump = 0;
  bool running_events = false;
  BreakHandler break_handler = nullptr;
};

Machine g;
volatile std::sig_atomic_t g_break_requested = 0;

[[noreturn]] void fail(const std::string& message, int status) {
  std::fprintf(stderr, "zindrel: %s\n", message.c_str());
  std::exit(status);
}

void reset_devices(bool virtual_clock) {
  clock_reset(virtual_clock);
  vga_reset();
  pic_reset();
  bios_reset();
  reset_port_counts();
}

void run_script_event(const ScriptEvent& event) {
  if (event.verb == "snap") {
    Picture picture;
    render_display(picture);
    if (!write_png(event.args[0], picture)) {
      std::fprintf(stderr, "zindrel: cannot write the snap %s\n", event.args[0].c_str());
    }
    trace("snap", event.args[0]);
  } else if (event.verb == "quit") {
    trace("quit");
    std::exit(0);
  }
}

void default_break() { std::exit(0); }

void run_due_events() {
  if (g.running_events) return;
  g.running_events = true;
  const Nanos t = now();
  while (g.next_event < g.events.size() && g.events[g.next_event].at <= t) {
    run_script_event(g.events[g.next_event++]);
  }
  if (g.auto_quit <= t) {
    trace("quit");
    std::exit(0);
  }
  if (g.backend) {
    if (t - g.last_pump >= kPumpInterval) {
      g.last_pump = t;
      g.backend->pump();
    }
    const std::int64_t frame = frame_at(t);
    if (frame != g.presented_frame) {
      g.presented_frame = frame;
      g.backend->present();
    }
  }
  if (g_break_requested && !in_interrupt()) {
    g_break_requested = 0;
    (g.break_handler ? g.break_handler : default_break)();
  }
  g.running_events = false;
}

void on_signal(int signal_number) {
  if (g_break_requested) {
    // Asked twice and nothing took it: leave the hard way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_break_requested = 1;
}

void read_settings() {
  if (const char* video = std::getenv("ZINDREL_VIDEO"); video && *video) {
    if (std::strcmp(video, "headless") == 0) {
      g.headless = true;
    } else if (std::strcmp(video, "window") == 0 || std::strcmp(video, "sdl") == 0) {
      g.headless = false;
    } else {
      fail(std::string("ZINDREL_VIDEO=") + video + " is not known; use headless or window", 2);
    }
  } else {
    g.headless = false;
  }
  if (const char* path = std::getenv("ZINDREL_TRACE"); path && *path) {
    g.trace = std::fopen(path, "w");
    if (!g.trace) fail(std::string("cannot write the trace ") + path, 2);
    std::setvbuf(g.trace, nullptr, _IOLBF, 0);
  }
  if (const char* path = std::getenv("ZINDREL_SCRIPT"); path && *path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail(std::string("cannot read the script ") + path, 2);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!parse_script(text.str(), g.events, error)) fail(std::string("script ") + path + ", " + error, 2);
  }
}

}  // namespace

void power_on() {
  if (g.powered) return;
  g = Machine{};
  read_settings();
  reset_devices(g.headless);
  if (g.headless) g.auto_quit = (g.events.empty() ? 0 : g.events.back().at) + kHeadlessGrace;
  g.powered = true;
  std::atexit(power_off);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!g.headless) {
    g.backend = make_sdl_backend();
    if (!g.backend) {
      g.powered = false;
      if (g.trace) std::fclose(g.trace);
      g.trace = nullptr;
      std::exit(1);
    }
  }
}

void power_off() {
  if (!g.powered) return;
  g.powered = false;
  trace("end");
  g.backend.reset();
  if (g.trace) std::fclose(g.trace);
  g.trace = nullptr;
}

void power_on_for_test() {
  g.backend.reset();
  if (g.trace) std::fclose(g.trace);
  g = Machine{};
  g.headless = true;
  g_break_requested = 0;
  reset_devices(true);
}

bool headless() { return g.headless; }

void contact() {
  if (clock_is_virtual()) clock_advance_to(now() + kContactCost);
  run_due_events();
  deliver_interrupts();
}

void activity() { g.streak = 0; }

void spin(Nanos change_at) {
  if (++g.streak < kSpinReads) return;
  g.streak = 0;
  wait_until(std::min(change_at, next_event_time()));
}

void poll() {
  contact();
  if (++g.streak < kIdlePolls) return;
  g.streak = 0;
  const Nanos next = next_event_time();
  if (next != kNever) wait_until(next);
}

void wait_until(Nanos t) {
  while (now() < t) {
    const Nanos step = std::min(t, next_event_time());
    if (clock_is_virtual()) {
      clock_advance_to(step);
    } else if (step > now()) {
      ++g.sleeps;
      if (g.backend) {
        g.backend->idle(step - now());
      } else {
        clock_advance_to(step);
      }
    }
    run_due_events();
    deliver_interrupts();
  }
}

Nanos next_event_time() {
  Nanos next = kNever;
  if (g.next_event < g.events.size()) next = std::min(next, g.events[g.next_event].at);
  next = std::min(next, g.auto_quit);
  if (g.backend) {
    const Nanos t = now();
    next = std::min(next, frame_start(frame_at(t) + 1));
    if (g_break_requested) next = t;
  }
  return next;
}

std::uint64_t sleeps_so_far() { return g.sleeps; }

void trace(const std::string& kind, const std::string& args) {
  if (!g.trace) return;
  const double ms = static_cast<double>(now()) / 1e6;
  if (args.empty()) {
    std::fprintf(g.trace, "%.3f %s\n", ms, kind.c_str());
  } else {
    std::fprintf(g.trace, "%.3f %s %s\n", ms, kind.c_str(), args.c_str());
  }
}

void set_break_handler(BreakHandler handler) { g.break_handler = handler; }

void host_break() { g_break_requested = 1; }

}  // namespace pc
