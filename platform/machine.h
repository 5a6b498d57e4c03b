// The emulated PC as a whole: its settings, power, and the host it runs on.
// The floors below: the host's backends (backend.h) above the machine, the
// devices on the timeline (timeline.h), the trace under them all (trace.h).
//
// Its settings (settings.h) come from the settings file, the environment
// and, for the game, the command line (options.h); the programs themselves
// take none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keys.h"
#include "script.h"
#include "timeline.h"
#include "trace.h"

namespace pc {

// The files the program itself reads or writes by name, which no file of
// the machine's own (trace, sound, recording, snaps) may name: given before
// the power-on.
void set_program_files(std::vector<std::string> files);
// The program's runs in a window may be left and continued (zindrel
// --continue): each is kept as it goes in $XDG_STATE_HOME/zindrel/, and
// stays there when the player leaves it (the window closed, Ctrl+C).
// Given before the power-on.
void offer_continue();
// The program takes no words of its own: its command line is the machine's
// options (zindrel --help). Given before the power-on.
void take_options();
// The program is linked whole and cannot load the host's libraries (the
// window's, the snaps' PNG, the capture's FFmpeg): where a run needs them,
// the power-on calls this, before any file of the machine's own is opened,
// to hand the run to a build of the program that can load them. It returns
// only where it could not, having said why; the program then ends.
// Given before the power-on.
void set_library_run(void (*hand_over)());
// Switches the machine on: reads the settings, opens the window (or goes
// headless), and makes sure power_off runs on every way out.
void power_on();
// The same, except that where a window is asked for and no display is
// available at all, the machine goes on headless (after the one line that
// says why) instead of stopping: for tools that must work in scripts.
void power_on_headless_fallback();
// Switches it off: writes "end" to the trace, closes the window. Idempotent.
void power_off();
// The same for a run the player could no longer go on with (the display
// lost): kept to continue, as a closed window's is.
void power_off_left();

// The same machine, headless, with a virtual clock and no settings read:
// for tests. Resets every device.
void power_on_for_test();

bool headless();

// Why a break (Ctrl-Break, see timeline.h) was asked for: the signal
// (SIGINT, SIGTERM, SIGHUP) that asked, or 0 when the host did (the window
// was closed). A program's own break handler may end as the signal would.
int break_signal();

// Tests on the test machine: a script whose times count from now, and the
// trace kept in memory. The script must lead the program to its end: a
// minute after its last line the test stops with an error instead of hanging.
bool test_script(const std::string& script);
// (The test trace itself: test_trace() in trace.h.)
// (The host's keyboard and mouse: host_key and host_mouse in script.h.)

// ---- a program started again (a rewind) ----

// Said before the power-on by the entry of a program the machine may start
// again (program_entry.cpp): `handler` takes each rewind asked for
// (request_rewind, timeline.h) at a contact outside an interrupt, where
// `allowed`, asked as it is asked for, says it can be (or says why not).
void allow_rewind(void (*handler)(), bool (*allowed)());
// The machine as at power-on, its host kept as it is (the window, its place,
// size and full screen): every device reset, the clock at 0 with the run's
// start, and the machine's files (trace, recording, run kept, sound) begun
// again.
void power_cycle();
// Why the machine's files cannot begin again ("the sound goes to a pipe"),
// so that a rewind is not taken; empty when they can.
std::string not_begun_again();

}  // namespace pc
