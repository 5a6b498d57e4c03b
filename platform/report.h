// The one way the machine says something went wrong: one line on standard
// error, "PROGRAM: WHAT" (zindrel, or the tool's own name), and, where the
// program cannot go on, an exit status with a name.
#pragma once

#include <string>

namespace pc {

enum class ExitStatus : int {
  Ok = 0,
  Failed = 1,      // the program could not start or go on (no display, say)
  BadSetting = 2,  // a setting, the script or the test pad is not one we take
  OutputLost = 3,  // a file of the machine's own could not be written in full
};

constexpr int status_code(ExitStatus status) { return static_cast<int>(status); }

// One line: the program's name, ": " and the message.
void report(const std::string& message);
// The name the lines begin with, as Linux programs begin theirs: "zindrel"
// unless a tool gives its own before anything is said.
void set_report_name(const char* name);

// Flushes the standard output and tells whether all that was written to it
// reached its file; if not (a full disk, a closed stream), says so in one
// line, as a run whose words were lost must not end as if they were read.
// `error` is the errno of a write just before that may have failed on it.
bool stdout_written(int error = 0);

// Says why and ends the process with the status: through the normal way out
// (the power-off and the program's own exit handlers).
[[noreturn]] void fail(ExitStatus status, const std::string& message);

// Says why and ends the process at once, without running exit handlers: for
// where the normal way out cannot run (a lost display, a second signal).
[[noreturn]] void fail_now(ExitStatus status, const std::string& message);

}  // namespace pc
