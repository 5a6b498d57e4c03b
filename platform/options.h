// The game's command line, which is the machine's (the game itself takes no
// words): zindrel [OPTION]..., one option for each setting of the table in
// settings.h, as getopt_long takes them: --scale=4 or --scale 4, a unique
// beginning for the whole name (--sc=4), -h for --help, "--" ending them.
#pragma once

#include <string>
#include <vector>

#include "settings.h"

namespace pc {

struct CommandLine {
  enum class Asks { Run, Help, Version };
  Asks asks = Asks::Run;
  std::vector<GivenOption> options;  // in the order given, for the settings
};

// False with the one line on an unknown or ambiguous option, a value missing
// or not wanted, or a word that is no option. --help and --version take
// effect where they stand: what follows them is not read.
bool parse_command_line(const std::vector<std::string>& words, CommandLine& out, std::string& error);

// --help's text, made from the table; --version's line.
std::string usage_text();
std::string version_text();
// The line after a refused option.
constexpr const char* kUsageHint = "Try 'zindrel --help' for the options.";

}  // namespace pc
