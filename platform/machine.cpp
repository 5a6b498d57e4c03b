#include "machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "audio.h"
#include "backend.h"
#include "bios.h"
#include "display.h"
#include "keyboard_controller.h"
#include "mouse.h"
#include "pic.h"
#include "pit.h"
#include "script.h"
#include "settings.h"
#include "speaker.h"
#include "timeline.h"
#include "trace.h"
#include "vga.h"

namespace pc {
namespace {

// A headless run ends by itself this long after its script's last line.
constexpr Nanos kHeadlessGrace = 60 * kSecond;

struct Machine {
  bool powered = false;
  bool headless = true;
  std::unique_ptr<Backend> host;
  std::vector<ScriptEvent> events;
  std::size_t next_event = 0;
  std::size_t keys_until = 0;  // the events before this index include every key event
  Nanos auto_quit = kNever;
  std::string wav_path;
  std::uint8_t recorded_buttons = 0xFF;
  bool testing = false;
};

Machine g;

[[noreturn]] void fail(const std::string& message, int status) {
  std::fprintf(stderr, "zindrel: %s\n", message.c_str());
  std::exit(status);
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

// ---- the script player: the host's events of ZINDREL_SCRIPT on the timeline ----

// Headless, a key can come only while the script holds key events to come.
void tell_keyboard_of_keys() {
  keyboard_host_may_type(!g.headless || g.next_event < g.keys_until);
}

void load_events(std::vector<ScriptEvent> events) {
  g.events = std::move(events);
  g.next_event = 0;
  g.keys_until = 0;
  for (std::size_t i = 0; i < g.events.size(); ++i) {
    if (g.events[i].verb == "press" || g.events[i].verb == "release") g.keys_until = i + 1;
  }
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
    write_snap(event.args[0], std::move(picture));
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

void play_script() {
  const Nanos t = now();
  if (g.next_event < g.events.size() && g.events[g.next_event].at <= t) {
    while (g.next_event < g.events.size() && g.events[g.next_event].at <= t) {
      run_script_event(g.events[g.next_event++]);
    }
    tell_keyboard_of_keys();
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
}

Nanos next_script_event() {
  const Nanos next = g.next_event < g.events.size() ? g.events[g.next_event].at : kNever;
  return std::min(next, g.auto_quit);
}

// ---- the sound file: a write that failed ends the run ----

void check_sound_file() {
  if (const int error = audio_wav_error()) {
    audio_close_wav();
    say_lost("sound", g.wav_path, error);
    std::exit(kOutputLost);
  }
}

// The machine's one table: everything on the timeline, in the order it is
// reset at power-on and brought up to date at each contact.
constexpr std::array kDevices = {
    Device{nullptr, play_script, next_script_event},
    Device{vga_reset, nullptr, nullptr},
    Device{pic_reset, nullptr, nullptr},
    Device{pit_reset, pit_update, pit_next_irq0},
    Device{bios_reset, nullptr, nullptr},
    Device{keyboard_reset, keyboard_update, keyboard_next_event},
    Device{speaker_reset, nullptr, nullptr},
    Device{mouse_reset, nullptr, nullptr},
    Device{nullptr, check_sound_file, nullptr},
};

void start_timeline() {
  timeline_start(g.headless, kDevices, *g.host);
  tell_keyboard_of_keys();
  if (g.headless) g.auto_quit = (g.events.empty() ? 0 : g.events.back().at) + kHeadlessGrace;
  timeline_reschedule();
}

void on_signal(int signal_number) {
  if (break_requested()) {
    // Asked twice and nothing took it: leave the hard way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  request_break();
}

void read_settings() {
  load_settings();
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
    struct stat status {};
    std::ifstream file(script, std::ios::binary);
    // A folder opens as a stream here, and reads as nothing.
    if (!file || ::stat(script, &status) != 0 || S_ISDIR(status.st_mode)) {
      fail(std::string("cannot read the script ") + script, 2);
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    std::vector<ScriptEvent> events;
    if (!parse_script(text.str(), events, error)) fail(std::string("script ") + script + ", " + error, 2);
    load_events(std::move(events));
  }
  if (const char* path = std::getenv("ZINDREL_TRACE"); path && *path) {
    if (!trace_open(path)) fail(std::string("cannot write the trace ") + path, 2);
  }
  if (const char* path = std::getenv("ZINDREL_WAV"); path && *path) {
    if (!audio_open_wav(path)) fail(std::string("cannot write the sound ") + path, 2);
    g.wav_path = path;
  }
  if (const char* path = std::getenv("ZINDREL_RECORD"); path && *path) {
    if (!record_open(path)) fail(std::string("cannot write the recording ") + path, 2);
  }
}

void switch_on(bool headless_without_display) {
  if (g.powered) return;
  g = Machine{};
  read_settings();
  if (!g.headless) {
    g.host = make_window_backend();
    if (!g.host && !headless_without_display) {
      audio_close_wav();
      trace_reset();
      std::exit(1);
    }
    // Nothing has run on the machine yet: it starts as headless does.
    if (!g.host) g.headless = true;
  }
  if (g.headless) g.host = make_headless_backend();
  start_timeline();
  if (!g.headless) {
    const std::time_t host = std::time(nullptr);
    std::tm local{};
    localtime_r(&host, &local);
    set_time_of_day(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  }
  g.powered = true;
  std::atexit(power_off);
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  // The window opens the sound device after its first frame (its failure
  // can take a tenth of a second that the first picture need not wait).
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
  finish_snaps();
  audio_close_device();
  const bool sound = audio_close_wav();
  const int wav_error = errno;
  // The timeline keeps a host to the end: a contact after this, from a
  // destructor, finds one that shows nothing.
  auto headless = make_headless_backend();
  timeline_set_host(*headless);
  g.host = std::move(headless);
  const bool files = trace_close();
  if (!sound) say_lost("sound", g.wav_path, wav_error);
  if (sound && files) return;
  // What is left of a file shows its fault only now, as the program ends:
  // say so, and end with the status that tells it.
  std::fflush(nullptr);
  std::_Exit(kOutputLost);
}

void power_on_for_test() {
  audio_close_wav();
  trace_reset();
  g = Machine{};
  g.headless = true;
  g.host = make_headless_backend();
  start_timeline();
  g.auto_quit = kNever;
  timeline_reschedule();
}

bool test_script(const std::string& script) {
  std::string error;
  std::vector<ScriptEvent> events;
  if (!parse_script(script, events, error)) {
    std::fprintf(stderr, "zindrel: test script: %s\n", error.c_str());
    return false;
  }
  // Events are times since power-on; the test's script starts now.
  for (ScriptEvent& event : events) event.at += now();
  load_events(std::move(events));
  tell_keyboard_of_keys();
  g.auto_quit = (g.events.empty() ? now() : g.events.back().at) + kHeadlessGrace;
  timeline_reschedule();
  g.testing = true;
  trace_to_memory();
  return true;
}

bool headless() { return g.headless; }

void host_key(PcKey key, bool pressed) {
  record_key(key, pressed);
  keyboard_key(key, pressed);
}

void host_mouse(int x, int y, std::uint8_t buttons) {
  if (x == mouse_x() && y == mouse_y() && buttons == g.recorded_buttons) return;
  record_mouse(x, y, buttons);
  g.recorded_buttons = buttons;
  mouse_host(x, y, buttons);
}

}  // namespace pc
