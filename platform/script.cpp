#include "script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "keys.h"

namespace pc {
namespace {

struct Verb {
  const char* name;
  std::size_t min_args;
  std::size_t max_args;
};

constexpr Verb kVerbs[] = {
    {"snap", 1, 1}, {"quit", 0, 0}, {"press", 1, 1}, {"release", 1, 1}, {"mouse", 3, 3},
};

const Verb* find_verb(const std::string& name) {
  for (const Verb& verb : kVerbs) {
    if (name == verb.name) return &verb;
  }
  return nullptr;
}

}  // namespace

bool parse_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string time;
    if (!(words >> time)) continue;
    char* end = nullptr;
    const double ms = std::strtod(time.c_str(), &end);
    if (end == time.c_str() || *end != '\0' || !std::isfinite(ms) || ms < 0) {
      error = "line " + std::to_string(number) + ": '" + time + "' is not a time in milliseconds";
      return false;
    }
    ScriptEvent event;
    event.at = std::llround(ms * 1e6);
    event.line = number;
    if (!(words >> event.verb)) {
      error = "line " + std::to_string(number) + ": no verb after the time";
      return false;
    }
    const Verb* verb = find_verb(event.verb);
    if (!verb) {
      error = "line " + std::to_string(number) + ": unknown verb '" + event.verb + "'";
      return false;
    }
    for (std::string arg; words >> arg;) event.args.push_back(arg);
    if (event.args.size() < verb->min_args || event.args.size() > verb->max_args) {
      error = "line " + std::to_string(number) + ": wrong number of arguments for '" + event.verb + "'";
      return false;
    }
    if ((event.verb == "press" || event.verb == "release") && !key_by_name(event.args[0])) {
      error = "line " + std::to_string(number) + ": unknown key '" + event.args[0] + "'";
      return false;
    }
    if (event.verb == "mouse") {
      for (const std::string& arg : event.args) {
        char* stop = nullptr;
        std::strtol(arg.c_str(), &stop, 0);
        if (stop == arg.c_str() || *stop != '\0') {
          error = "line " + std::to_string(number) + ": '" + arg + "' is not a number";
          return false;
        }
      }
    }
    events.push_back(std::move(event));
  }
  // Events happen in time order; lines with the same time in file order.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
  return true;
}

}  // namespace pc
