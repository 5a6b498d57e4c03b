// SIGINT, SIGTERM and SIGHUP (a closed terminal) stop a program as
// Ctrl-Break does: a break asked for (timeline.h), so that its files end
// whole; asked twice with none taken, the signal ends it the hard way.
#pragma once

namespace pc {

// From the power-on: each stop signal asks for a break, but one ignored
// when the program started (nohup, trap '') stays ignored.
void take_stop_signals();
// At the power-off: they end the program at once, as by default (a video
// being written removed first), or stay ignored.
void leave_stop_signals();
// The signal that asked for the break taken; 0 when none did (the host's
// own, a window closed). Declared for programs in machine.h.
int break_signal();

}  // namespace pc
