// The emulated PC as a whole: power, settings, the backends, waiting.
//
// Settings come from the environment (the programs themselves take none):
//   ZINDREL_VIDEO=headless  no window, virtual clock
//   ZINDREL_SCRIPT=FILE     a timeline of events, "MS VERB ARGS" a line
//   ZINDREL_TRACE=FILE      one line per event, "MS KIND ARGS"
//   ZINDREL_WAV=FILE        the speaker's sound as a 16-bit mono WAV
//   ZINDREL_RECORD=FILE     the keys and mouse a player used, as a script
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"

namespace pc {

// Switches the machine on: reads the settings, opens the window (or goes
// headless), and makes sure power_off runs on every way out.
void power_on();
// The same, except that where a window is asked for and no display is
// available at all, the machine goes on headless (after the one line that
// says why) instead of stopping: for tools that must work in scripts.
void power_on_headless_fallback();
// Switches it off: writes "end" to the trace, closes the window. Idempotent.
void power_off();

// The same machine, headless, with a virtual clock and no settings read:
// for tests. Resets every device.
void power_on_for_test();

bool headless();

// Tests on the test machine: a script whose times count from now, and the
// trace kept in memory. The script must lead the program to its end: a
// minute after its last line the test stops with an error instead of hanging.
bool test_script(const std::string& script);
const std::vector<std::string>& test_trace();

// A point of contact: costs time, runs due events, lets interrupts in.
void contact();
// A poll of something that only an interrupt or a host event can change
// (a key state). Repeated polls with nothing else happening let the machine
// skip (headless) or sleep (window) to the next event instead of spinning.
void poll();
// The program waits until machine time t: the clock runs (or the host
// sleeps), interrupts and events are delivered on the way.
void wait_until(Nanos t);
// The earliest moment at which something can change on its own.
Nanos next_event_time();

// Something the program did that a spin detector must not treat as idle.
void activity();
// The program read a value that cannot change before `change_at` unless an
// interrupt or a host event comes: a spin loop around it may skip ahead.
void spin(Nanos change_at);
// How many times the host has slept on the program's behalf (window only).
std::uint64_t sleeps_so_far();

// A line for the trace (if one is being written): "MS kind args".
void trace(const std::string& kind, const std::string& args = {});

// Ctrl-Break (int 23h): a closed window or an interrupt signal calls the
// handler; the default one ends the program through power_off.
using BreakHandler = void (*)();
void set_break_handler(BreakHandler handler);
// The host asks the program to stop (window closed, SIGINT): runs the break
// handler at the next point of contact.
void host_break();

// The host's keyboard and mouse (recorded for ZINDREL_RECORD when asked for).
struct PcKey;
void host_key(PcKey key, bool pressed);
void host_mouse(int x, int y, std::uint8_t buttons);  // driver units, button bits

// Whether the script still holds key events to come.
bool script_has_later_keys();

}  // namespace pc
