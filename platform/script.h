// The script (ZINDREL_SCRIPT, or a test's): the host's events on the
// timeline, one a line, "MS VERB ARGS", MS the time in milliseconds since
// power-on (decimals allowed), '#' starts a comment. The player hands each
// event to the machine at its moment.
#pragma once

#include <string>
#include <vector>

#include "clock.h"
#include "keys.h"

namespace pc {

struct ScriptEvent {
  Nanos at = 0;
  std::string verb;
  std::vector<std::string> args;
  bool from_host = false;  // the host's player gave it, as the run went
};

// The machine's start as a script's first line gives it, "0 start
// YYYY-MM-DD HH:MM:SS": the time of day the clock began with. A recording
// begins with it, so that the recording played as a script is the same run.
struct MachineStart {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool script_start(const std::vector<ScriptEvent>& events, MachineStart& start);

// Parses a script; on an error returns false with a one-line message.
bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

// ---- the player ----

// A run's events from now on. Headless, the run ends by itself `grace`
// after the last one (at once when there are none).
void script_load(std::vector<ScriptEvent> events, bool headless, Nanos grace);
// No events and no end: the run's program ends it.
void script_clear(bool headless);

enum class ScriptTurn { Going, Quit, RanOut };
// Plays the events that are due; Quit when the script ends the run (its own
// "quit" or the end of its grace), RanOut when that end comes to a test's
// script, whose program should have ended by itself.
ScriptTurn script_play();
// The next moment the player has something to do; kNever when nothing.
Nanos script_next_event();
// The script is a test's: its end is a failure, not a quit.
void script_mark_test();
// An event the host's player gave (a key, the mouse), at the moment the
// machine takes it in (host_event_moment): played like the script's own.
void script_live_event(ScriptEvent event);
// A recording continued: its events up to `until` play at once (the clock
// fast, nothing waits), then the run goes on live; what it plays goes into
// the new recording.
void script_catch_up_until(Nanos until);
bool script_catching_up();
// A run rewound at `from` to `to`, the machine started again: what was
// played up to `to` plays at once, as a kept run catching up; what was to
// come after `from` comes as much later as it would have (a replay watched
// is played again from `to`).
void script_rewind(Nanos from, Nanos to);
// A recording watched in real time: what it plays goes into the new
// recording, and the host's first key takes the run over from there.
void script_watch();
// A replay watched that no key of the host's has taken over yet.
bool script_watching();

// ---- the host's events ----

// The host's keyboard and mouse, taken in at the machine's moment, played
// and recorded (ZINDREL_RECORD, the run kept to continue) as they are.
void host_key(PcKey key, bool pressed);
void host_mouse(int x, int y, std::uint8_t buttons);  // driver units, button bits

}  // namespace pc
