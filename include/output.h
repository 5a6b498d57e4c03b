// The tools' output files, written whole or not at all. The bytes go to a
// file made new for the run (O_EXCL) in the output's own folder, and take
// the output's name by a rename once they are written and closed in full:
// a run that fails or is stopped removes only that file of its own, and
// whatever stood under the output's name, another run's finished output
// say, stays as it was. Shared by both tools.
#pragma once

#include <signal.h>

#include <array>
#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // one still open is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the file for the output `name`; false when it cannot be made.
  // A name that leads, through links, to something other than a regular
  // file (a device such as /dev/full, a FIFO) is written in place: there
  // is no file there for a cut-off text to replace. One that is this
  // program's own open file (/dev/stdout) is written through its descriptor.
  bool Open(const std::string& name);
  // The stream to write; null when none is open.
  std::FILE* stream() const { return stream_; }
  // Closes the file. When `complete` (every write succeeded) and the close
  // succeeds too (buffered bytes and a full disk show only there), it takes
  // the output's name; otherwise it is removed (one written in place is
  // left: its name is not the run's). True when the output stands written
  // in full.
  bool Close(bool complete);

 private:
  std::string name_;    // as the program gave it
  std::string target_;  // the file the name leads to, links followed
  std::string temp_;    // the file being written; empty when in place
  std::FILE* stream_ = nullptr;
};

// While one lives, SIGINT, SIGTERM and SIGHUP remove the output file being
// written, give a terminal its cursor back and end the program by the
// signal, as it would have ended without a handler; one ignored when it
// came (nohup, trap '') stays ignored. The handlers before it come back
// when it goes (runs inside the tests' own process).
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::array<struct sigaction, 3> before_{};
};

// The same steps at once, outside a signal handler, for a stop that
// `signal_number` asked for (the machine's break).
[[noreturn]] void StopBySignal(int signal_number);
