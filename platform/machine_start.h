// The time of day a run begins with, and the recording's first line that
// names it (a recording played as a script begins the same run).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "script.h"

namespace pc {

// The host's local time now: a window's run with no start given begins so.
MachineStart local_start();
// The machine's start for the host's local time `local`.
MachineStart start_of(const std::tm& local);

// "start YYYY-MM-DD HH:MM:SS VERSION" for the moment `seconds` after
// 1970-01-01 00:00:00, the BIOS clock's reckoning.
std::string start_line(std::int64_t seconds, const char* version);

}  // namespace pc
