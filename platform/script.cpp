#include "script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "display.h"
#include "keyboard_controller.h"
#include "keys.h"
#include "mouse.h"
#include "text_lines.h"
#include "timeline.h"
#include "trace.h"

namespace pc {
namespace {

struct Verb {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
};

constexpr double kLatestMs = 9.2e12;

constexpr Verb kVerbs[] = {
    {"snap", 1, 1}, {"quit", 0, 0}, {"press", 1, 1}, {"release", 1, 1}, {"mouse", 3, 3}, {"start", 2, 3}, {"left", 0, 0},
    {"rewind", 0, 0},
};

const Verb* find_verb(const std::string& name) {
  for (const Verb& verb : kVerbs) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

// The days of a month of the Gregorian calendar.
int days_in(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

bool parse_start(const std::string& date, const std::string& time, MachineStart& start) {
  char dash1 = 0, dash2 = 0, colon1 = 0, colon2 = 0, extra = 0;
  const int dates = std::sscanf(date.c_str(), "%4d%c%2d%c%2d%c", &start.year, &dash1, &start.month, &dash2,
                                &start.day, &extra);
  const int times = std::sscanf(time.c_str(), "%2d%c%2d%c%2d%c", &start.hour, &colon1, &start.minute, &colon2,
                                &start.second, &extra);
  return dates == 5 && times == 5 && dash1 == '-' && dash2 == '-' && colon1 == ':' && colon2 == ':' &&
         start.year >= 1980 && start.year <= 2099 && start.month >= 1 && start.month <= 12 && start.day >= 1 &&
         start.day <= days_in(start.year, start.month) && start.hour >= 0 && start.hour < 24 && start.minute >= 0 &&
         start.minute < 60 && start.second >= 0 && start.second < 60;
}

// One line's event; false with the message when it is not one.
bool parse_event(int number, const std::string& line, std::vector<ScriptEvent>& events, std::string& error) {
  std::istringstream words(line);
  std::string time;
  if (!(words >> time)) return true;
  const std::string where = "line " + std::to_string(number) + ": ";
  char* end = nullptr;
  const double ms = std::strtod(time.c_str(), &end);
  if (end == time.c_str() || *end != '\0' || !std::isfinite(ms) || ms < 0) {
    error = where + quoted(time) + " is not a time in milliseconds";
    return false;
  }
  // The machine counts nanoseconds in 64 bits: some 292 years.
  if (ms >= kLatestMs) {
    error = where + quoted(time) + " is beyond the machine's time range";
    return false;
  }
  ScriptEvent event;
  event.at = std::llround(ms * 1e6);
  if (!(words >> event.verb)) {
    error = where + "no verb after the time";
    return false;
  }
  const Verb* verb = find_verb(event.verb);
  if (!verb) {
    error = where + "unknown verb " + quoted(event.verb);
    return false;
  }
  for (std::string arg; words >> arg;) event.args.push_back(arg);
  if (event.args.size() < verb->min_args || event.args.size() > verb->max_args) {
    error = where + "wrong number of arguments for " + quoted(event.verb);
    return false;
  }
  if ((event.verb == "press" || event.verb == "release") && !key_by_name(event.args[0])) {
    error = where + "unknown key " + quoted(event.args[0]);
    return false;
  }
  if (event.verb == "start") {
    MachineStart start;
    if (event.at != 0 || !events.empty() || !parse_start(event.args[0], event.args[1], start)) {
      error = where + "'start' takes a date and a time (YYYY-MM-DD HH:MM:SS) at 0, before any other line";
      return false;
    }
  }
  if (event.verb == "mouse") {
    // Read as they are used: decimal, or 0x... and 0... as C writes them.
    for (const std::string& arg : event.args) {
      char* stop = nullptr;
      errno = 0;
      const long value = std::strtol(arg.c_str(), &stop, 0);
      if (stop == arg.c_str() || *stop != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        error = where + quoted(arg) + " is not a number";
        return false;
      }
    }
  }
  events.push_back(std::move(event));
  return true;
}

}  // namespace

bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  const bool parsed = for_each_line(
      text, [&](int number, const std::string& line) { return parse_event(number, line, events, error); });
  if (!parsed) return false;
  // Events happen in time order; lines with the same time in file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
  return true;
}

// ---- the player: the script's events on the timeline ----

namespace {

struct Player {
  std::vector<ScriptEvent> events;
  std::size_t next = 0;
  std::size_t keys_until = 0;  // the events before this index include every key event
  Nanos end = kNever;          // headless, the run ends here
  bool headless = true;
  bool testing = false;
  Nanos catch_up_until = -1;   // a replay played at once up to here, then live
  bool watching = false;       // a replay watched: the host's first key takes over
  // The host's mouse as last handed in: the driver starts in the middle.
  int mouse_x = 320;
  int mouse_y = 100;
  std::uint8_t recorded_buttons = 0xFF;
};
Player g_player;

// Headless, a key can come only while the script holds key events to come.
void tell_keyboard_of_keys() {
  keyboard_host_may_type(!g_player.headless || g_player.next < g_player.keys_until);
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

// What a recording never holds: the machine's own lines, and what a script
// asks of the machine rather than of the program.
bool is_machines(const std::string& verb) {
  return verb == "start" || verb == "left" || verb == "snap" || verb == "quit" || verb == "rewind";
}

// False for the script's own end of the run.
bool run_event(const ScriptEvent& event) {
  // The keys and mouse played go into the recording, whoever gave them (a
  // host's are recorded as they come), so that it plays the same run.
  if (!event.from_host && !is_machines(event.verb)) {
    std::string line = event.verb;
    for (const std::string& arg : event.args) line += " " + arg;
    record_line(event.at, line);
  }
  if (event.verb == "snap") {
    Picture picture;
    render_display(picture);
    write_snap(event.args[0], std::move(picture));
    trace("snap", event.args[0]);
  } else if (event.verb == "press" || event.verb == "release") {
    script_key(event, event.verb == "press");
  } else if (event.verb == "mouse") {
    const auto number = [&](std::size_t i) {
      return static_cast<int>(std::strtol(event.args[i].c_str(), nullptr, 0));
    };
    mouse_host(number(0), number(1), static_cast<std::uint8_t>(number(2)));
  } else if (event.verb == "quit") {
    return false;
  } else if (event.verb == "rewind") {
    request_rewind();
  }
  return true;  // "start" was taken at power-on; "left" only marks a moment
}

}  // namespace

void script_load(std::vector<ScriptEvent> events, bool headless, Nanos grace) {
  g_player = Player{};
  g_player.events = std::move(events);
  g_player.headless = headless;
  for (std::size_t i = 0; i < g_player.events.size(); ++i) {
    const std::string& verb = g_player.events[i].verb;
    if (verb == "press" || verb == "release") g_player.keys_until = i + 1;
  }
  if (headless) g_player.end = (g_player.events.empty() ? now() : g_player.events.back().at) + grace;
  tell_keyboard_of_keys();
  timeline_reschedule();
}

void script_clear(bool headless) {
  g_player = Player{};
  g_player.headless = headless;
  tell_keyboard_of_keys();
  timeline_reschedule();
}

void script_mark_test() { g_player.testing = true; }

namespace {

// The keys events [0, end) leave held down: each by its place (raw bytes
// apart), with the names it went down by (a raw byte after a raw 0xE0 is
// one key with it, as the keys with no name are recorded).
using KeysDown = std::vector<std::pair<int, std::vector<std::string>>>;
KeysDown keys_held(const std::vector<ScriptEvent>& events, std::size_t end) {
  KeysDown held;
  std::array<bool, 2> prefixed{};  // a raw 0xE0 just went down (1) or up (0)
  for (std::size_t i = 0; i < end; ++i) {
    const ScriptEvent& event = events[i];
    if (event.verb != "press" && event.verb != "release") continue;
    const auto key = key_by_name(event.args[0]);
    if (!key) continue;
    const bool down = event.verb == "press";
    const bool raw = event.args[0].rfind("0x", 0) == 0 || event.args[0].rfind("0X", 0) == 0;
    if (raw && key->code == 0xE0) {
      prefixed[down] = true;
      continue;
    }
    const bool extended = raw ? std::exchange(prefixed[down], false) : key->extended;
    if (!raw) prefixed = {};
    const int place = key->code | (extended ? 0x100 : 0) | (raw ? 0x200 : 0);
    std::vector<std::string> names{event.args[0]};
    if (raw && extended) names.insert(names.begin(), "0xe0");
    const auto found = std::find_if(held.begin(), held.end(), [place](const auto& k) { return k.first == place; });
    if (down && found == held.end()) held.emplace_back(place, std::move(names));
    if (!down && found != held.end()) held.erase(found);
  }
  return held;
}

// A run caught up to the end of its events [0, end), at `at`, goes on with
// the keys the player holds there (`holding`): what the run holds besides
// goes up, what it lacks goes down, as events of the run's own at `at`, so
// that no key walks on by itself and the recording plays the same.
void hold_as_the_player(std::size_t end, Nanos at, const KeysDown& holding) {
  const KeysDown run_holds = keys_held(g_player.events, end);
  const auto in = [](const KeysDown& keys, int place) {
    return std::any_of(keys.begin(), keys.end(), [place](const auto& k) { return k.first == place; });
  };
  std::vector<ScriptEvent> changes;
  for (const auto& [place, names] : run_holds) {
    if (in(holding, place)) continue;
    for (const std::string& name : names) changes.push_back(ScriptEvent{at, "release", {name}});
  }
  for (const auto& [place, names] : holding) {
    if (in(run_holds, place)) continue;
    for (const std::string& name : names) changes.push_back(ScriptEvent{at, "press", {name}});
  }
  if (changes.empty()) return;
  g_player.events.insert(g_player.events.begin() + static_cast<std::ptrdiff_t>(end), changes.begin(), changes.end());
  g_player.keys_until = std::max(g_player.keys_until, end) + changes.size();
}

void catch_up_until(Nanos until) {
  g_player.catch_up_until = until;
  clock_fast(true);
  // A stop meanwhile would keep only part of the run: it waits until the
  // run is caught up (a fraction of a second), and keeps the whole run.
  hold_breaks(true);
  timeline_reschedule();
}

}  // namespace

void script_catch_up_until(Nanos until) {
  // The player comes back to the run holding no key.
  const auto end = std::upper_bound(g_player.events.begin(), g_player.events.end(), until,
                                    [](Nanos t, const ScriptEvent& e) { return t < e.at; });
  if (!g_player.watching) hold_as_the_player(static_cast<std::size_t>(end - g_player.events.begin()), until, {});
  catch_up_until(until);
}

void script_rewind(Nanos from, Nanos to) {
  // What the player holds as the rewind is asked for, the run goes on with.
  const KeysDown holding = keys_held(g_player.events, g_player.next);
  Player old = std::move(g_player);
  g_player = Player{};
  g_player.headless = old.headless;
  g_player.testing = old.testing;
  g_player.watching = old.watching;
  std::vector<ScriptEvent>& events = g_player.events;
  std::size_t kept = 0;  // the events played up to `to`, kept
  for (std::size_t i = 0; i < old.events.size(); ++i) {
    ScriptEvent& event = old.events[i];
    const bool played = i < old.next;
    if (played && event.verb != "start" && is_machines(event.verb)) continue;  // taken, and not again
    if (old.watching) {
      // A replay watched goes back with the run: all of it is to come again.
      if (played && event.from_host && event.at > to) continue;
    } else if (played) {
      if (event.at > to) continue;  // undone
    } else {
      // Still to come, as much later in the player's time as it was (what
      // was due at the rewind's own moment, at the moment gone back to: the
      // rewind is taken a contact after it).
      event.at = std::max(event.at + (to - from), to);
    }
    event.from_host = false;  // played again from here, into the recording anew
    if (played) ++kept;
    events.push_back(std::move(event));
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string& verb = events[i].verb;
    if (verb == "press" || verb == "release") g_player.keys_until = i + 1;
  }
  if (old.end != kNever) g_player.end = old.end + (to - from);
  // A replay watched goes back with its own keys.
  if (!old.watching) hold_as_the_player(kept, to, holding);
  catch_up_until(to);
  tell_keyboard_of_keys();
}

bool script_catching_up() { return g_player.catch_up_until >= 0; }

void script_watch() {
  g_player.watching = true;
}

bool script_watching() { return g_player.watching; }

void script_live_event(ScriptEvent event) {
  event.from_host = true;
  // A key while a replay is watched takes the run over: the replay's own
  // keys and mouse from here on are dropped.
  if (g_player.watching && (event.verb == "press" || event.verb == "release")) {
    g_player.watching = false;
    const auto first = g_player.events.begin() + static_cast<std::ptrdiff_t>(g_player.next);
    g_player.events.erase(std::remove_if(first, g_player.events.end(),
                                         [](const ScriptEvent& e) {
                                           return e.verb == "press" || e.verb == "release" || e.verb == "mouse";
                                         }),
                          g_player.events.end());
    g_player.keys_until = g_player.next;
  }
  // After every event of its moment already there, and never before the
  // next one to play: what is played cannot change.
  const auto at = std::upper_bound(g_player.events.begin() + static_cast<std::ptrdiff_t>(g_player.next),
                                   g_player.events.end(), event.at,
                                   [](Nanos t, const ScriptEvent& e) { return t < e.at; });
  const bool key = event.verb == "press" || event.verb == "release";
  const auto index = static_cast<std::size_t>(at - g_player.events.begin());
  g_player.events.insert(at, std::move(event));
  if (key) g_player.keys_until = std::max(g_player.keys_until, index) + 1;
  else if (g_player.keys_until > index) ++g_player.keys_until;
  tell_keyboard_of_keys();
  timeline_reschedule();
}

bool script_start(const std::vector<ScriptEvent>& events, MachineStart& start) {
  return !events.empty() && events.front().verb == "start" &&
         parse_start(events.front().args[0], events.front().args[1], start);
}

ScriptTurn script_play() {
  const Nanos t = now();
  if (g_player.catch_up_until >= 0 && t >= g_player.catch_up_until) {
    g_player.catch_up_until = -1;
    clock_fast(false);  // caught up: from here the run goes on live
    hold_breaks(false);
  }
  if (g_player.next < g_player.events.size() && g_player.events[g_player.next].at <= t) {
    while (g_player.next < g_player.events.size() && g_player.events[g_player.next].at <= t) {
      const bool rewinds = g_player.events[g_player.next].verb == "rewind";
      if (!run_event(g_player.events[g_player.next++])) return ScriptTurn::Quit;
      // A rewind asked for is taken at the next contact: what follows at the
      // same moment comes after it, as the script's later lines do. One
      // refused leaves them at their moment.
      if (rewinds && rewind_requested()) break;
    }
    tell_keyboard_of_keys();
  }
  if (g_player.end <= t) return g_player.testing ? ScriptTurn::RanOut : ScriptTurn::Quit;
  return ScriptTurn::Going;
}

// The end of a catch-up is no moment of the run's (a replay of its
// recording has none): the run goes live at the first moment of the
// machine's after it, so that a wait ends where it ends in that replay, and
// what the host brings there comes in where the replay brings it.
Nanos script_next_event() {
  const Nanos next = g_player.next < g_player.events.size() ? g_player.events[g_player.next].at : kNever;
  return std::min(next, g_player.end);
}

namespace {

// A host's event: into the recording and to the devices, at the moment the
// machine takes it in, exactly as the recording will give it back.
void take_in(const char* verb, std::vector<std::string> args) {
  // While a kept run catches up, the host has nothing to say to it yet.
  if (script_catching_up()) return;
  host_event_taken();
  ScriptEvent event{host_event_moment(), verb, std::move(args)};
  std::string line = event.verb;
  for (const std::string& arg : event.args) line += " " + arg;
  record_line(event.at, line);
  script_live_event(std::move(event));
}

std::string hex(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

void host_key(PcKey key, bool pressed) {
  // While a replay is only watched, a Ctrl, Alt or Shift alone is the
  // window's (the Ctrl of Ctrl+F, Ctrl+M): it neither takes the run over
  // nor reaches the program.
  const bool modifier =
      key.code == 0x1D || key.code == 0x38 || (!key.extended && (key.code == 0x2A || key.code == 0x36));
  if (modifier && g_player.watching) return;
  const char* verb = pressed ? "press" : "release";
  if (const std::string name = key_name(key); !name.empty()) {
    take_in(verb, {name});
    return;
  }
  // A key with no name goes as the controller's bytes.
  if (key.extended) take_in(verb, {hex(0xE0)});
  take_in(verb, {hex(key.code)});
}

void host_mouse(int x, int y, std::uint8_t buttons) {
  if (x == g_player.mouse_x && y == g_player.mouse_y && buttons == g_player.recorded_buttons) return;
  g_player.mouse_x = x;
  g_player.mouse_y = y;
  g_player.recorded_buttons = buttons;
  take_in("mouse", {std::to_string(x), std::to_string(y), std::to_string(buttons)});
}

}  // namespace pc
