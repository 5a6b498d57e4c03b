// The files a run reads before power-on (its script, a recording, the
// command line) and the check that the files it writes lose nothing.
#pragma once

#include <string>
#include <vector>

#include "script.h"

namespace pc {

// Two names of one file that the machine would write over the other (links
// followed, names of files not made yet compared as paths). Devices and
// FIFOs are not files to lose: /dev/null may take every output at once.
bool same_file(const std::string& a, const std::string& b);

// A file the run would write, as the refusal names it.
struct OutputName {
  std::string what;
  std::string path;
  bool snap = false;  // two snaps of one name are the later picture
};
// The file a run plays (a script, a recording), as the refusal names it.
struct PlayedFile {
  std::string what;  // "the script"
  std::string path;  // empty for none
};
// Empty when no output writes over another, the file played or a program
// file; else the one-line reason.
std::string outputs_clash(const std::vector<OutputName>& outputs, const PlayedFile& played,
                          const std::vector<std::string>& program_files);

// A script's events; false with the one-line reason.
bool read_script_file(const std::string& path, std::vector<ScriptEvent>& events, std::string& error);

// A recording to continue or to watch: its first line the machine's start
// made by `version`, its lines in time order, nothing but what a player
// gives. False with the reason naming the line; the file stays as it is.
bool read_recording_file(const std::string& path, const std::string& version, std::vector<ScriptEvent>& events,
                         std::string& error);

// The folder the runs left to continue are kept in, and the file of the one
// kept there; empty with no home.
std::string state_folder();
std::string kept_game_path();

// The words of this process's command line after the program's name.
std::vector<std::string> command_line_words();

}  // namespace pc
