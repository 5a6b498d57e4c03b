// The machine's small text files (the script, the settings, the test pad's
// commands) share one line form: '#' starts a comment that runs to the end of
// the line, and lines are numbered from 1 for the messages. They are read
// whole, within bounds, so that a device or a runaway file named by mistake
// is refused rather than read until memory runs out.
#pragma once

#include <string>
#include <string_view>

namespace pc {

constexpr std::size_t kTextFileMax = 64u << 20;  // bytes
constexpr std::size_t kTextLineMax = 64u << 10;  // bytes in one line

enum class TextFile { Read, Missing, Refused };
// Reads the file named into text. Missing when there is no such file;
// Refused with the one-line reason (naming `what` and the path) when it
// cannot be read, is too large or has too long a line, or, with
// regular_only, is not a regular file (a folder, a FIFO, a device).
TextFile read_text_file(const std::string& path, const char* what, bool regular_only, std::string& text,
                        std::string& error);

// A piece of outside text for a message: in single quotes, at most ~80
// characters, control and other bytes outside printable ASCII escaped.
std::string quoted(std::string_view text);
// A file's name for a message, as it is; one with a control character in
// it (a line break, a terminal's escape) or bytes of no UTF-8 character
// quoted whole, those bytes (and any backslash or quote) escaped as above,
// so that the message stays one line and means what it says.
std::string shown_name(const std::string& name);

// Calls take(number, line) for each line of the text, its comment cut off
// (unless a file of another's form, whose '#' may be a line's own, asks for
// the lines whole); stops at the first line for which take returns false,
// and returns false.
template <typename Take>
bool for_each_line(std::string_view text, Take take, bool comments = true) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (const std::size_t hash = line.find('#'); comments && hash != std::string_view::npos) line = line.substr(0, hash);
    if (!take(++number, std::string(line))) return false;
  }
  return true;
}

}  // namespace pc
