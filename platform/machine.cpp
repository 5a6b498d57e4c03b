#include "machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

#include <ctime>

#include "audio.h"
#include "backend.h"
#include "bios.h"
#include "display.h"
#include "keyboard.h"
#include "mouse.h"
#include "pic.h"
#include "pit.h"
#include "ports.h"
#include "rtl.h"
#include "script.h"
#include "speaker.h"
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
  std::FILE* record = nullptr;
  std::string trace_path, record_path, wav_path;
  std::uint8_t recorded_buttons = 0xFF;
  bool testing = false;
  std::vector<std::string> test_trace;
};

Machine g;
volatile std::sig_atomic_t g_break_requested = 0;

[[noreturn]] void fail(const std::string& message, int status) {
  std::fprintf(stderr, "zindrel: %s\n", message.c_str());
  std::exit(status);
}

// A trace, recording or sound file that cannot be written in full (a full
// disk) must not pass for a whole one: the program ends with this status.
constexpr int kOutputLost = 3;

void say_lost(const char* what, const std::string& path, int error) {
  std::fprintf(stderr, "zindrel: cannot write the %s %s in full (%s)\n", what, path.c_str(), std::strerror(error));
}

// Closes one of the machine's own files; false when it did not end up whole.
bool close_output(std::FILE*& file) {
  if (!file) return true;
  const bool written = !std::ferror(file);
  const bool closed = std::fclose(file) == 0;
  file = nullptr;
  return written && closed;
}

// A write failed during the run: the file is given up and the program ends
// at once, through the power-off like any other way out.
[[noreturn]] void output_lost(std::FILE*& file, const char* what, const std::string& path) {
  const int error = errno;
  close_output(file);
  say_lost(what, path, error);
  std::exit(kOutputLost);
}

// Two names of one file (links followed); a name that does not exist yet
// names no file.
bool same_file(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  if (std::strcmp(a, b) == 0) return true;
  if (::stat(a, &first) != 0 || ::stat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void reset_devices(bool virtual_clock) {
  clock_reset(virtual_clock);
  vga_reset();
  pic_reset();
  pit_reset();
  bios_reset();
  keyboard_reset();
  speaker_reset();
  mouse_reset();
  rtl::rtl_reset();
  reset_port_counts();
}

void script_key(const ScriptEvent& event, bool pressed) {
  const std::string& name = event.args[0];
  const auto key = key_by_name(name);
  if (name.rfind("0x", 0) == 0 || name.rfind("0X", 0) == 0) {
    keyboard_raw(static_cast<std::uint8_t>(pressed ? key->code : key->code | 0x80));
  } else {
    keyboard_key(*key, pressed);
  }
}

void run_script_event(const ScriptEvent& event) {
  if (event.verb == "snap") {
    Picture picture;
    render_display(picture);
    if (!write_png(event.args[0], picture)) {
      std::fprintf(stderr, "zindrel: cannot write the snap %s\n", event.args[0].c_str());
    }
    trace("snap", event.args[0]);
  } else if (event.verb == "press" || event.verb == "release") {
    script_key(event, event.verb == "press");
  } else if (event.verb == "mouse") {
    mouse_host(std::atoi(event.args[0].c_str()), std::atoi(event.args[1].c_str()),
               static_cast<std::uint8_t>(std::strtol(event.args[2].c_str(), nullptr, 0)));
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
    if (g.testing) {
      // A test's program should have ended by itself: stop rather than hang.
      std::fprintf(stderr, "zindrel: the test script ran out and the program did not end\n");
      std::abort();
    }
    trace("quit");
    std::exit(0);
  }
  pit_update();
  keyboard_update();
  if (const int error = audio_wav_error()) {
    audio_close_wav();
    say_lost("sound", g.wav_path, error);
    std::exit(kOutputLost);
  }
  if (g.backend && t - g.last_pump >= kPumpInterval) {
    g.last_pump = t;
    g.backend->pump();
  }
  if (g_break_requested && !in_interrupt()) {
    g_break_requested = 0;
    (g.break_handler ? g.break_handler : default_break)();
  }
  g.running_events = false;
}

// The window shows each frame once, after the interrupts due have run, so
// that drawing the window never makes a tick late.
void present_if_due() {
  if (!g.backend || g.running_events) return;
  const std::int64_t frame = frame_at(now());
  if (frame == g.presented_frame) return;
  g.presented_frame = frame;
  g.backend->present();
}

// Moves time on to `target` (headless), or sleeps towards it (in a window,
// where a host event may end the sleep early), then lets in what is due.
void step_towards(Nanos target) {
  if (clock_is_virtual()) {
    clock_advance_to(target);
  } else if (target > now()) {
    ++g.sleeps;
    if (g.backend) {
      g.backend->idle(target - now());
    } else {
      clock_advance_to(target);
    }
  }
  run_due_events();
  deliver_interrupts();
  present_if_due();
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
  // Nothing the machine writes may overwrite the script it is to read.
  const char* const script = std::getenv("ZINDREL_SCRIPT");
  if (script && *script) {
    for (const char* setting : {"ZINDREL_TRACE", "ZINDREL_WAV", "ZINDREL_RECORD"}) {
      const char* path = std::getenv(setting);
      if (path && *path && same_file(path, script)) {
        fail(std::string(setting) + "=" + path + " names the script; it would be overwritten", 2);
      }
    }
  }
  if (const char* path = script; path && *path) {
    struct stat status {};
    std::ifstream file(path, std::ios::binary);
    // A folder opens as a stream here, and reads as nothing.
    if (!file || ::stat(path, &status) != 0 || S_ISDIR(status.st_mode)) {
      fail(std::string("cannot read the script ") + path, 2);
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!parse_script(text.str(), g.events, error)) fail(std::string("script ") + path + ", " + error, 2);
  }
  if (const char* path = std::getenv("ZINDREL_TRACE"); path && *path) {
    g.trace = std::fopen(path, "w");
    if (!g.trace) fail(std::string("cannot write the trace ") + path, 2);
    std::setvbuf(g.trace, nullptr, _IOLBF, 0);
    g.trace_path = path;
  }
  if (const char* path = std::getenv("ZINDREL_WAV"); path && *path) {
    if (!audio_open_wav(path)) fail(std::string("cannot write the sound ") + path, 2);
    g.wav_path = path;
  }
  if (const char* path = std::getenv("ZINDREL_RECORD"); path && *path) {
    g.record = std::fopen(path, "w");
    if (!g.record) fail(std::string("cannot write the recording ") + path, 2);
    std::setvbuf(g.record, nullptr, _IOLBF, 0);
    g.record_path = path;
  }
}

void switch_on(bool headless_without_display) {
  if (g.powered) return;
  g = Machine{};
  read_settings();
  reset_devices(g.headless);
  if (!g.headless) {
    const std::time_t host = std::time(nullptr);
    std::tm local{};
    localtime_r(&host, &local);
    set_time_of_day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  if (g.headless) g.auto_quit = (g.events.empty() ? 0 : g.events.back().at) + kHeadlessGrace;
  g.powered = true;
  std::atexit(power_off);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  if (!g.headless) {
    g.backend = make_sdl_backend();
    if (!g.backend && headless_without_display) {
      // Nothing has run on the machine yet: it starts again as headless does.
      g.headless = true;
      reset_devices(true);
      g.auto_quit = (g.events.empty() ? 0 : g.events.back().at) + kHeadlessGrace;
      return;
    }
    if (!g.backend) {
      g.powered = false;
      audio_close_wav();
      if (g.trace) std::fclose(g.trace);
      g.trace = nullptr;
      std::exit(1);
    }
    audio_open_device();
  }
}

}  // namespace

void power_on() { switch_on(false); }

void power_on_headless_fallback() { switch_on(true); }

void power_off() {
  if (!g.powered) return;
  g.powered = false;
  // Nothing takes a break request any more: a signal ends the program at
  // once, even should a host library hang in its teardown below.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The speaker falls silent with the power; the sound file ends here.
  speaker_port_write(0);
  speaker_settle();
  trace("end");
  audio_close_device();
  const bool sound = audio_close_wav();
  g.backend.reset();
  const bool trace_whole = close_output(g.trace);
  const bool record_whole = close_output(g.record);
  if (sound && trace_whole && record_whole) return;
  // What is left of a file shows its fault only now, as the program ends:
  // say so, and end with the status that tells it.
  const int error = errno;
  if (!sound) say_lost("sound", g.wav_path, error);
  if (!trace_whole) say_lost("trace", g.trace_path, error);
  if (!record_whole) say_lost("recording", g.record_path, error);
  std::fflush(nullptr);
  std::_Exit(kOutputLost);
}

void power_on_for_test() {
  audio_close_wav();
  g.backend.reset();
  if (g.trace) std::fclose(g.trace);
  if (g.record) std::fclose(g.record);
  g = Machine{};
  g.headless = true;
  g_break_requested = 0;
  reset_devices(true);
}

bool test_script(const std::string& script) {
  std::string error;
  g.events.clear();
  g.next_event = 0;
  if (!parse_script(script, g.events, error)) {
    std::fprintf(stderr, "zindrel: test script: %s\n", error.c_str());
    return false;
  }
  // Events are times since power-on; the test's script starts now.
  for (ScriptEvent& event : g.events) event.at += now();
  g.auto_quit = (g.events.empty() ? now() : g.events.back().at) + kHeadlessGrace;
  g.testing = true;
  return true;
}

const std::vector<std::string>& test_trace() { return g.test_trace; }

bool headless() { return g.headless; }

void contact() {
  if (clock_is_virtual()) clock_advance_to(now() + kContactCost);
  run_due_events();
  deliver_interrupts();
  present_if_due();
}

void activity() { g.streak = 0; }

void spin(Nanos change_at) {
  if (++g.streak < kSpinReads) return;
  g.streak = 0;
  wait_until(std::min(change_at, next_event_time()));
}

void poll() {
  speaker_settle();
  contact();
  if (++g.streak < kIdlePolls) return;
  g.streak = 0;
  // Nothing changes a key state but an interrupt: sleep until the next thing
  // happens, and no longer, so that a short tap is seen while it is down.
  const Nanos next = next_event_time();
  if (next != kNever) step_towards(next);
}

void wait_until(Nanos t) {
  speaker_settle();
  while (now() < t) step_towards(std::min(t, next_event_time()));
}

Nanos next_event_time() {
  Nanos next = kNever;
  if (g.next_event < g.events.size()) next = std::min(next, g.events[g.next_event].at);
  next = std::min(next, g.auto_quit);
  next = std::min(next, pit_next_irq0());
  next = std::min(next, keyboard_next_event());
  if (g.backend) {
    const Nanos t = now();
    next = std::min(next, frame_start(frame_at(t) + 1));
    if (g_break_requested) next = t;
  }
  return next;
}

std::uint64_t sleeps_so_far() { return g.sleeps; }

void trace(const std::string& kind, const std::string& args) {
  const double ms = static_cast<double>(now()) / 1e6;
  if (g.testing) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", ms);
    g.test_trace.push_back(time + kind + (args.empty() ? "" : " " + args));
  }
  if (!g.trace) return;
  if (args.empty()) {
    std::fprintf(g.trace, "%.3f %s\n", ms, kind.c_str());
  } else {
    std::fprintf(g.trace, "%.3f %s %s\n", ms, kind.c_str(), args.c_str());
  }
  if (std::ferror(g.trace)) output_lost(g.trace, "trace", g.trace_path);
}

void set_break_handler(BreakHandler handler) { g.break_handler = handler; }

void host_break() { g_break_requested = 1; }

void host_key(PcKey key, bool pressed) {
  if (g.record) {
    const double ms = static_cast<double>(now()) / 1e6;
    const std::string name = key_name(key);
    const char* verb = pressed ? "press" : "release";
    if (!name.empty()) {
      std::fprintf(g.record, "%.3f %s %s\n", ms, verb, name.c_str());
    } else {
      if (key.extended) std::fprintf(g.record, "%.3f %s 0xe0\n", ms, verb);
      std::fprintf(g.record, "%.3f %s 0x%02x\n", ms, verb, key.code);
    }
    if (std::ferror(g.record)) output_lost(g.record, "recording", g.record_path);
  }
  keyboard_key(key, pressed);
}

void host_mouse(int x, int y, std::uint8_t buttons) {
  if (x == mouse_x() && y == mouse_y() && buttons == g.recorded_buttons) return;
  if (g.record) {
    std::fprintf(g.record, "%.3f mouse %d %d %u\n", static_cast<double>(now()) / 1e6, x, y, buttons);
    if (std::ferror(g.record)) output_lost(g.record, "recording", g.record_path);
  }
  g.recorded_buttons = buttons;
  mouse_host(x, y, buttons);
}

bool script_has_later_keys() {
  for (std::size_t i = g.next_event; i < g.events.size(); ++i) {
    if (g.events[i].verb == "press" || g.events[i].verb == "release") return true;
  }
  return false;
}

}  // namespace pc
