// The tools' console: DOS console output through the standard output stream
// and the BIOS cursor of display page 0 (int 10h functions 02h, 03h, and the
// mode set 00h to the 80 x 25 text mode), on the host's terminal.
//
// Texts are given in UTF-8 (the tools' Russian messages are kept readable in
// the source) and written in the terminal's character set: UTF-8, or the
// CP866 bytes where the locale's character set is CP866.
//
// On a terminal, output and cursor moves happen in place, relative to the
// line where the program started (the user's terminal is never cleared); the
// terminal's cursor is hidden while a program moves it about and shown again
// at the end. To a pipe or a file, nothing is written until the end: then the
// lines as they stand on the emulated 80 x 25 screen, without control codes,
// each as far as the program wrote it (a space it printed last is kept).
#pragma once

#include <cstdint>
#include <cstdio>

namespace con {

enum class Charset : std::uint8_t { Utf8, Cp866 };

// Starts the console for this run (detects terminal or not, character set).
// Printing before Open opens it.
void Open();
// Starts it afresh on `stream`, as a terminal or not, in the given character
// set, instead of detecting them on the standard output (for tests).
void Open(std::FILE* stream, bool terminal, Charset charset);
// The character set a locale's codeset names ("CP866", "IBM866", "cp-866"
// are CP866, anything else UTF-8).
Charset CharsetOfCodeset(const char* codeset);
// True when the output goes to a terminal, where displays shown in place
// (such as a percentage) make sense; false for a pipe or a file.
bool IsTerminal();
// Writes text at the cursor as the DOS console does: '\n' is a line end
// (carriage return and line feed), the cursor moves on, line 25 scrolls.
void Print(const char* utf8);
// Writes a line to standard error at once, in the same character set: for
// the word that a run was stopped, which must neither wait for the end of
// the run nor stand among the screen's lines.
void PrintError(const char* utf8);
// The BIOS cursor of page 0: read (column, row) and set. Rows 25 and beyond
// are below the screen: a cursor there is not seen.
void GetCursor(std::uint8_t& column, std::uint8_t& row);
void SetCursor(std::uint8_t column, std::uint8_t row);
// BIOS set mode 03h: the screen counts as cleared and the cursor goes to the
// top left corner (on a terminal: a fresh line below what is there).
void TextMode();
// Ends the run's output: a pipe or file gets the screen's lines; a terminal
// gets its cursor back, below the last line written. Idempotent; also runs at
// exit.
void Close();
// Closes the console at the end of a run that ends with `status`, and gives
// the status to end with: 1 in place of 0 where any of the standard output
// was lost (a full disk, a closed stream), which is then said in one line.
int Finish(int status);

}  // namespace con
