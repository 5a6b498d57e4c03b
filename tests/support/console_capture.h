// The console on a memory stream, and a small terminal that replays what a
// terminal would be sent, so that tests can see the screen a user sees.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"

// Everything the console writes between Open and Close.
class Capture {
 public:
  explicit Capture(bool terminal, con::Charset charset = con::Charset::Utf8) {
    stream_ = open_memstream(&data_, &size_);
    con::Open(stream_, terminal, charset);
  }
  ~Capture() {
    con::Close();
    std::fclose(stream_);
    std::free(data_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string Finish() {
    con::Close();
    std::fflush(stream_);
    return std::string(data_, size_);
  }

 private:
  std::FILE* stream_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A terminal of endless height that knows only what the console may send:
// text, CR, LF (down only, no carriage return), cursor up, down and right,
// hide and show the cursor. Anything else fails the test.
struct Terminal {
  std::vector<std::vector<std::string>> cells;  // one UTF-8 character each
  std::size_t row = 0;
  std::size_t column = 0;
  bool cursor_visible = true;

  explicit Terminal(const std::vector<std::string>& before) {
    for (const std::string& line : before) {
      cells.emplace_back();
      for (const char c : line) cells.back().push_back(std::string(1, c));
    }
    row = cells.size();
    cells.emplace_back();
  }

  void Put(const std::string& glyph) {
    while (cells.size() <= row) cells.emplace_back();
    auto& line = cells[row];
    while (line.size() <= column) line.push_back(" ");
    line[column++] = glyph;
  }

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const char c = bytes[i];
      if (c == '\r') {
        column = 0;
        ++i;
      } else if (c == '\n') {
        if (++row >= cells.size()) cells.emplace_back();
        ++i;
      } else if (c == '\x1b') {
        const std::size_t end = bytes.find_first_of("ABCDHJKhlm", i + 2);
        ASSERT_NE(end, std::string::npos);
        const std::string args = bytes.substr(i + 2, end - i - 2);
        const char command = bytes[end];
        if (args == "?25" && (command == 'l' || command == 'h')) {
          cursor_visible = command == 'h';
        } else if (command == 'A' || command == 'B' || command == 'C') {
          const std::size_t n = std::stoul(args);
          if (command == 'A') {
            ASSERT_LE(n, row) << "moved above the terminal";
            row -= n;
          } else if (command == 'B') {
            ASSERT_LT(row + n, cells.size()) << "moved down past the last line";
            row += n;
          } else {
            column += n;
          }
        } else {
          ADD_FAILURE() << "unexpected control sequence ESC[" << args << command;
        }
        i = end + 1;
      } else {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(c);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        Put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // Lines from `first` on, trailing spaces dropped.
  std::vector<std::string> Lines(std::size_t first) const {
    std::vector<std::string> lines;
    for (std::size_t r = first; r < cells.size(); ++r) {
      std::string text;
      for (const std::string& g : cells[r]) text += g;
      text.erase(text.find_last_not_of(' ') + 1);
      lines.push_back(text);
    }
    while (!lines.empty() && lines.back().empty() && first + lines.size() > row) lines.pop_back();
    return lines;
  }
};
