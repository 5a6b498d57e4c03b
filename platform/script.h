// The timeline of ZINDREL_SCRIPT: one event a line, "MS VERB ARGS", MS the
// time in milliseconds since power-on (decimals allowed), '#' starts a comment.
#pragma once

#include <string>
#include <vector>

#include "clock.h"

namespace pc {

struct ScriptEvent {
  Nanos at = 0;
  std::string verb;
  std::vector<std::string> args;
  int line = 0;
};

// Parses a script; on an error returns false with a one-line message.
bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace pc
