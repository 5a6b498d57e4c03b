#include <gtest/gtest.h>
#include <iconv.h>

#include <functional>
#include <string>
#include <vector>

#include "console.h"
#include "support/console_capture.h"

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// "L" and the number, built by appending: GCC 12 at -O3 sees an overlap
// in "L" + std::to_string(i) that cannot be.
std::string Numbered(int i) {
  std::string line = "L";
  line += std::to_string(i);
  return line;
}

struct Case {
  const char* name;
  std::function<void()> run;
  std::vector<std::string> screen;  // the lines as they end up
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"lines", [] { con::Print("one\ntwo\n"); }, {"one", "two"}},
      {"an empty last line stays", [] { con::Print("a\n\n"); }, {"a", ""}},
      {"no line end at the end", [] { con::Print("abc"); }, {"abc"}},
      {"nothing printed", [] {}, {}},
      {"Cyrillic", [] { con::Print("Ошибка чтения файла.\n"); }, {"Ошибка чтения файла."}},
      {"carriage return", [] { con::Print("abc\rX\n"); }, {"Xbc"}},
      {"tab to the next stop of 8", [] { con::Print("a\tb\n"); }, {"a       b"}},
      {"a character outside code page 866", [] { con::Print("€\n"); }, {"?"}},
      {"backspace", [] { con::Print("ab\bX\n"); }, {"aX"}},
      {"wrap at column 80", [] { con::Print((std::string(85, 'x') + "\n").c_str()); },
       {std::string(80, 'x'), "xxxxx"}},
      {"stars filled in over a bar",
       [] {
         con::Print("[    ]\n");
         con::SetCursor(1, 0);
         con::Print("**\n");
         con::SetCursor(0, 26);
         con::SetCursor(3, 0);
         con::Print("**\n");
         con::SetCursor(0, 26);
       },
       {"[****]"}},
      {"text below the screen is not seen",
       [] {
         con::SetCursor(0, 26);
         con::Print("hidden\n");
         con::SetCursor(0, 0);
         con::Print("shown\n");
       },
       {"shown"}},
      {"an upper line rewritten, the lines below kept",
       [] {
         con::Print("1\n2\n3\n");
         con::SetCursor(0, 0);
         con::Print("X");
       },
       {"X", "2", "3"}},
      {"a mode set starts below what is there",
       [] {
         con::Print("before\n");
         con::TextMode();
         con::Print("after\n");
       },
       {"before", "after"}},
      {"30 lines scroll the screen",
       [] {
         for (int i = 0; i < 30; ++i) con::Print((Numbered(i) + "\n").c_str());
       },
       [] {
         std::vector<std::string> lines;
         for (int i = 0; i < 30; ++i) lines.push_back(Numbered(i));
         return lines;
       }()},
  };
  return cases;
}

TEST(Console, PipeGetsTheScreenLinesWithoutControlCodes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Capture capture(false);
    c.run();
    EXPECT_EQ(capture.Finish(), Joined(c.screen));
  }
}

TEST(Console, TerminalShowsTheSameLinesBelowWhatWasThere) {
  const std::vector<std::string> before = {"$ earlier output", "$ PIXCARVE PIC.BMP"};
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Capture capture(true);
    c.run();
    Terminal terminal(before);
    terminal.Feed(capture.Finish());
    const std::vector<std::string> all = terminal.Lines(0);
    ASSERT_GE(all.size(), before.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 2), before);
    EXPECT_EQ(terminal.Lines(before.size()), c.screen);
    // The prompt comes back at the start of the line below the output.
    EXPECT_EQ(terminal.row, before.size() + c.screen.size());
    EXPECT_EQ(terminal.column, 0u);
    EXPECT_TRUE(terminal.cursor_visible);
  }
}

TEST(Console, TerminalHidesTheCursorOnlyWhileItIsMoved) {
  Capture capture(true);
  con::Print("plain\n");
  std::string shown = capture.Finish();
  EXPECT_EQ(shown.find("\x1b[?25"), std::string::npos);

  Capture moved(true);
  con::SetCursor(0, 0);
  con::Print("x");
  shown = moved.Finish();
  const auto hide = shown.find("\x1b[?25l");
  const auto show = shown.find("\x1b[?25h");
  ASSERT_NE(hide, std::string::npos);
  ASSERT_NE(show, std::string::npos);
  EXPECT_LT(hide, show);
}

TEST(Console, CursorFollowsTheText) {
  struct Row {
    const char* text;
    int column, row;
  };
  const Row rows[] = {
      {"", 0, 0}, {"abc", 3, 0}, {"ab\n", 0, 1}, {"\n\n\n", 0, 3}, {"x\r", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Capture capture(false);
    con::Print(r.text);
    std::uint8_t column = 99, row = 99;
    con::GetCursor(column, row);
    EXPECT_EQ(column, r.column);
    EXPECT_EQ(row, r.row);
  }
}

TEST(Console, LastRowScrollsAndABelowScreenCursorStaysBelow) {
  Capture capture(false);
  con::SetCursor(5, 24);
  con::Print("x\n");
  std::uint8_t column = 0, row = 0;
  con::GetCursor(column, row);
  EXPECT_EQ(row, 24);
  con::SetCursor(0, 26);
  con::Print("y\n");
  con::GetCursor(column, row);
  EXPECT_EQ(row, 27);
  con::TextMode();
  con::GetCursor(column, row);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(row, 0);
}

std::string Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  std::string in = text, out(text.size() * 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t src_left = in.size(), dst_left = out.size();
  EXPECT_NE(iconv(cd, &src, &src_left, &dst, &dst_left), static_cast<std::size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

// The C library's own code page tables check ours, all 128 upper bytes.
TEST(Console, CodePage866MatchesTheSystemTables) {
  std::string cp866;
  for (int b = 0x80; b <= 0xFF; ++b) cp866 += static_cast<char>(b);
  const std::string utf8 = Iconv("UTF-8", "CP866", cp866);
  const std::string wrapped = cp866.substr(0, 80) + "\n" + cp866.substr(80) + "\n";
  {
    Capture capture(false, con::Charset::Cp866);
    con::Print(utf8.c_str());
    EXPECT_EQ(capture.Finish(), wrapped);
  }
  {
    Capture capture(false, con::Charset::Utf8);
    con::Print(utf8.c_str());
    EXPECT_EQ(capture.Finish(), Iconv("UTF-8", "CP866", wrapped));
  }
}

// A line for standard error goes there at once, in the console's character
// set, and leaves the screen as it was.
TEST(Console, ErrorLinesGoToStandardErrorInTheCharacterSet) {
  const std::string line = "Операция прервана: окно закрыто.\n";
  struct Row {
    const char* name;
    con::Charset charset;
    std::string bytes;
  };
  const Row rows[] = {
      {"UTF-8", con::Charset::Utf8, line},
      {"CP866", con::Charset::Cp866, Iconv("CP866", "UTF-8", line)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Capture capture(false, r.charset);
    con::Print("shown\n");
    ::testing::internal::CaptureStderr();
    con::PrintError(line.c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), r.bytes);
    EXPECT_EQ(capture.Finish(), "shown\n");
  }
}

TEST(Console, CharsetOfCodeset) {
  struct Row {
    const char* codeset;
    con::Charset charset;
  };
  const Row rows[] = {
      {"CP866", con::Charset::Cp866},  {"IBM866", con::Charset::Cp866},
      {"cp-866", con::Charset::Cp866}, {"UTF-8", con::Charset::Utf8},
      {"ANSI_X3.4-1968", con::Charset::Utf8}, {"KOI8-R", con::Charset::Utf8},
      {"", con::Charset::Utf8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.codeset);
    EXPECT_EQ(con::CharsetOfCodeset(r.codeset), r.charset);
  }
}

}  // namespace
