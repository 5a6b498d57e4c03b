// The machine's small text files (the script, the settings, the test pad's
// commands) share one line form: '#' starts a comment that runs to the end of
// the line, and lines are numbered from 1 for the messages.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// Calls take(number, line) for each line of the text, its comment cut off;
// stops at the first line for which take returns false, and returns false.
template <typename Take>
bool for_each_line(std::string_view text, Take take) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!take(++number, std::string(line))) return false;
  }
  return true;
}

}  // namespace pc
