// The trace and the recording: the machine's own record of what happened
// (ZINDREL_TRACE, one line an event) and of what the host's player did
// (ZINDREL_RECORD, as a script). Below the devices, which only call trace().
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "clock.h"

namespace pc {

// A line for the trace (if one is being written): "MS kind args".
void trace(const std::string& kind, const std::string& args = {});

// The trace and the recording go to these files from now on; false when one
// cannot be opened.
bool trace_open(const std::string& path);
bool record_open(const std::string& path);
// The trace kept in memory instead, for tests.
void trace_to_memory();
const std::vector<std::string>& test_trace();

// A line of the recording, in script form: "MS VERB ARGS" at machine time
// `at` (the machine's start, a key or a mouse state the host's player gave).
void record_line(Nanos at, const std::string& line);
// The run as it goes, kept to be continued: written to a file of its own
// beside the one kept before; closed, it takes that one's place, ending with
// the moment it was left, when `kept` names it; else it goes. Opening it
// gives why it could not be (empty when it was); closing, false when the
// run could not be kept (said then).
std::string continue_open(const std::string& path);
bool continue_close(Nanos left_at, const std::string& kept);

// A rewound run: the trace, the recording and the run kept to continue
// begin again, empty, to hold the run as it now goes from its start (the
// memory trace too).
void trace_start_again();
// "trace" or "recording" while that one goes to a pipe (or a terminal),
// where it cannot begin again; null for none.
const char* trace_file_on_pipe();

// Closes both files; false (after one line on standard error for each) when
// one of them could not be written in full.
bool trace_close();
// Forgets both files and the memory trace without writing another line.
void trace_reset();

// A file of the machine's own that cannot be written in full (a full disk)
// must not pass for a whole one: it is said in one line, and the machine
// ends the run with ExitStatus::OutputLost. During the run a write that
// fails gives the file up at once; this tells the machine so.
bool trace_given_up();
void say_lost(const char* what, const std::string& path, int error);

}  // namespace pc
