#include "machine_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "settings.h"
#include "text_lines.h"

namespace pc {

namespace {

// Where a name leads through its links, to a file that may not be made
// yet (as a dangling link leads): the name a write would make; empty where
// it cannot be told.
std::filesystem::path followed(const std::string& name) {
  std::error_code error;
  // Made absolute first: a name none of whose folders exist ("run.mkv")
  // would otherwise stay relative beside its "./" form.
  std::filesystem::path path = std::filesystem::absolute(name, error);
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops) {
    const std::filesystem::path link = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path() : canonical;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool a_exists = ::stat(a.c_str(), &first) == 0;
  const bool b_exists = ::stat(b.c_str(), &second) == 0;
  if ((a_exists && !S_ISREG(first.st_mode)) || (b_exists && !S_ISREG(second.st_mode))) return false;
  if (a_exists && b_exists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (a_exists != b_exists) return false;
  const std::filesystem::path to_a = followed(a);
  return a == b || (!to_a.empty() && to_a == followed(b));
}

std::string outputs_clash(const std::vector<OutputName>& outputs, const PlayedFile& played,
                          const std::vector<std::string>& program_files) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputName& output = outputs[i];
    if (!played.path.empty() && same_file(output.path, played.path)) {
      return output.what + " names " + played.what + "; it would be overwritten";
    }
    for (const std::string& file : program_files) {
      if (same_file(output.path, file)) return output.what + " names " + file + ", the program's own file";
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!(output.snap && outputs[j].snap) && same_file(output.path, outputs[j].path)) {
        return output.what + " and " + outputs[j].what + " name one file";
      }
    }
  }
  return "";
}

namespace {

// The machine writes a recording's every line whole: one without its line
// end was cut off, and may still read as another ("release s" for "release
// space"). "line N: cut off ..." for such a last line, else empty.
std::string cut_off(const std::string& text) {
  if (text.empty() || text.back() == '\n') return "";
  const auto line = std::count(text.begin(), text.end(), '\n') + 1;
  return "line " + std::to_string(line) + ": cut off (its line end is missing)";
}

}  // namespace

bool read_script_file(const std::string& path, std::vector<ScriptEvent>& events, std::string& error) {
  std::string text;
  // A pipe may bring a script; a folder or a device with no end may not.
  const TextFile read = read_text_file(path, "script", false, text, error);
  if (read == TextFile::Missing) error = "cannot read the script " + shown_name(path) + " (no such file)";
  if (read != TextFile::Read) return false;
  if (!parse_script(text, events, error)) {
    error = "script " + shown_name(path) + ", " + error;
    return false;
  }
  // A recording played as a script (its start line names the version that
  // wrote it) is a recording still; a script of one's own may end as it likes.
  if (!events.empty() && events.front().verb == "start" && events.front().args.size() == 3) {
    if (const std::string cut = cut_off(text); !cut.empty()) {
      error = "script " + shown_name(path) + ", " + cut;
      events.clear();
      return false;
    }
  }
  return true;
}

namespace {

// The first line of a recording that is not a run's history: an event out
// of time order, or one no player gives; 0 for none, else with the fault.
int line_not_recorded(const std::string& text, std::string& fault) {
  Nanos last = 0;
  int number = 0;
  const bool whole = for_each_line(text, [&](int line, const std::string& content) {
    number = line;
    std::istringstream words(content);
    std::string time, verb;
    words >> time >> verb;
    char* end = nullptr;
    const double ms = std::strtod(time.c_str(), &end);
    if (end == time.c_str()) return true;  // no event on the line
    const auto at = static_cast<Nanos>(std::llround(ms * 1e6));
    if (at < last) {
      fault = "out of time order";
    } else if (verb == "snap" || verb == "quit") {
      fault = "'" + verb + "' is not a player's";
    } else if (verb == "rewind") {
      // A rewound run's recording holds the run as it went on, never its rewinds.
      fault = "'rewind' is not in a run's recording";
    }
    last = at;
    return fault.empty();
  });
  return whole ? 0 : number;
}

}  // namespace

bool read_recording_file(const std::string& path, const std::string& version, std::vector<ScriptEvent>& events,
                         std::string& error) {
  std::string text;
  const TextFile read = read_text_file(path, "recording", true, text, error);
  if (read == TextFile::Missing) error = "cannot read the recording " + shown_name(path) + " (no such file)";
  if (read != TextFile::Read) return false;
  const std::string name = "recording " + shown_name(path);
  if (const std::string cut = cut_off(text); !cut.empty()) {
    error = name + ", " + cut;
    return false;
  }
  if (!parse_script(text, events, error)) {
    error = name + ", " + error;
    return false;
  }
  MachineStart start;
  if (!script_start(events, start)) {
    error = name + ", line 1: not the machine's start";
    return false;
  }
  if (events.front().args.size() < 3 || events.front().args[2] != version) {
    error = name + ", line 1: made by another version of the game";
    return false;
  }
  if (std::string fault; const int line = line_not_recorded(text, fault)) {
    error = name + ", line " + std::to_string(line) + ": " + fault;
    return false;
  }
  return true;
}

std::string state_folder() {
  const std::string state = base_folder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"), "/.local/state");
  return state.empty() ? "" : state + "/zindrel";
}

std::string kept_game_path() {
  const std::string folder = state_folder();
  return folder.empty() ? "" : folder + "/continue.record";
}

#ifndef __EMSCRIPTEN__
namespace {
// The C library hands each of the program's initializers its arguments:
// the words whole, however long, and without /proc.
std::vector<std::string> g_words;
[[gnu::constructor]] void keep_command_line(int argc, char** argv, char**) {
  for (int i = 1; i < argc; ++i) g_words.emplace_back(argv[i]);
}
}  // namespace

std::vector<std::string> command_line_words() { return g_words; }
#else
// The page writes the program's words where a Linux program finds them.
std::vector<std::string> command_line_words() {
  std::vector<std::string> words;
  std::string text;
  if (read_text_file("/proc/self/cmdline", "command line", false, text, text) != TextFile::Read) return words;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    words.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}
#endif

}  // namespace pc
