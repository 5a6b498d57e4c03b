#include "console.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/report.h"

namespace con {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kTabStop = 8;

// Code page 866, bytes 0x80 to 0xFF: Cyrillic, box drawing, a few signs.
constexpr std::array<char16_t, 128> kCp866High = {
    u'А', u'Б', u'В', u'Г', u'Д', u'Е', u'Ж', u'З', u'И', u'Й', u'К', u'Л', u'М', u'Н', u'О', u'П',
    u'Р', u'С', u'Т', u'У', u'Ф', u'Х', u'Ц', u'Ч', u'Ш', u'Щ', u'Ъ', u'Ы', u'Ь', u'Э', u'Ю', u'Я',
    u'а', u'б', u'в', u'г', u'д', u'е', u'ж', u'з', u'и', u'й', u'к', u'л', u'м', u'н', u'о', u'п',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'р', u'с', u'т', u'у', u'ф', u'х', u'ц', u'ч', u'ш', u'щ', u'ъ', u'ы', u'ь', u'э', u'ю', u'я',
    u'Ё', u'ё', u'Є', u'є', u'Ї', u'ї', u'Ў', u'ў', u'°', u'∙', u'·', u'√', u'№', u'¤', u'■', u'\u00A0'};

constexpr std::uint8_t kUnknown = '?';

std::uint8_t Cp866Of(char32_t code) {
  if (code < 0x80) return static_cast<std::uint8_t>(code);
  for (std::size_t i = 0; i < kCp866High.size(); ++i) {
    if (kCp866High[i] == code) return static_cast<std::uint8_t>(0x80 + i);
  }
  return kUnknown;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// One UTF-8 sequence from *p (advanced past it); a broken one reads as '?'.
char32_t NextCode(const char*& p) {
  const auto lead = static_cast<std::uint8_t>(*p++);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    code = lead & 0x07;
  } else {
    return kUnknown;
  }
  for (; more > 0; --more) {
    const auto next = static_cast<std::uint8_t>(*p);
    if ((next & 0xC0) != 0x80) return kUnknown;
    code = code << 6 | (next & 0x3F);
    ++p;
  }
  return code;
}

using Line = std::array<std::uint8_t, kColumns>;

struct Console {
  bool open = false;
  std::FILE* out = stdout;
  bool terminal = false;
  Charset charset = Charset::Utf8;

  // The emulated screen in CP866 bytes and the BIOS cursor.
  std::array<Line, kRows> screen{};
  // How far into each row the program has written: a pipe gets a line's
  // spaces up to there, not the blank cells after it.
  std::array<int, kRows> written{};
  int column = 0;
  int row = 0;
  // Rows from the top that hold text or have been ended by a line end.
  int used_rows = 0;

  // Pipe: the lines that have left the screen (scrolled off, or cleared by a
  // mode set), ready to be written at the end.
  std::string gone;

  // Terminal: where its cursor is, relative to the line that stands for row 0,
  // and how many lines from there it has already reached.
  int term_row = 0;
  int term_column = 0;
  bool term_column_known = true;
  int term_rows_reached = 1;
  bool cursor_hidden = false;
};

Console g;
bool g_exit_hook = false;

std::string Glyph(std::uint8_t byte) {
  if (byte < 0x20) byte = ' ';
  if (g.charset == Charset::Cp866) return std::string(1, static_cast<char>(byte));
  std::string out;
  AppendUtf8(out, byte < 0x80 ? char32_t{byte} : char32_t{kCp866High[byte - 0x80]});
  return out;
}

std::string LineText(const Line& line, int end) {
  std::string text;
  for (int c = 0; c < end; ++c) text += Glyph(line[c]);
  return text + '\n';
}

void Emit(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), g.out); }

void EmitCsi(int count, char command) {
  if (count > 0) Emit("\x1b[" + std::to_string(count) + command);
}

// Brings the terminal's cursor to a row and column of the screen. Lines the
// terminal has not reached yet are made with line feeds, which scroll it when
// it is full, where a cursor-down would stop at its bottom.
void TermMoveTo(int row, int column) {
  if (row < g.term_row) {
    EmitCsi(g.term_row - row, 'A');
  } else if (row > g.term_row) {
    const int last_reached = g.term_rows_reached - 1;
    if (row <= last_reached) {
      EmitCsi(row - g.term_row, 'B');
    } else {
      EmitCsi(last_reached - g.term_row, 'B');
      Emit(std::string(static_cast<std::size_t>(row - std::max(g.term_row, last_reached)), '\n'));
      g.term_rows_reached = row + 1;
      g.term_column_known = false;
    }
  }
  g.term_row = row;
  if (!g.term_column_known || column != g.term_column) {
    Emit("\r");
    EmitCsi(column, 'C');
  }
  g.term_column = column;
  g.term_column_known = true;
}

void ClearScreenModel() {
  for (Line& line : g.screen) line.fill(' ');
  g.written.fill(0);
  g.column = 0;
  g.row = 0;
  g.used_rows = 0;
}

void NewLine() {
  if (g.row < kRows) g.used_rows = std::max(g.used_rows, g.row + 1);
  if (g.row + 1 < kRows) {
    ++g.row;
  } else if (g.row == kRows - 1) {
    if (g.terminal) {
      TermMoveTo(kRows - 1, 0);
      Emit("\n");
      g.term_column_known = false;
    } else {
      g.gone += LineText(g.screen[0], g.written[0]);
    }
    for (int r = 0; r + 1 < kRows; ++r) {
      g.screen[r] = g.screen[r + 1];
      g.written[r] = g.written[r + 1];
    }
    g.screen[kRows - 1].fill(' ');
    g.written[kRows - 1] = 0;
    --g.used_rows;
  } else if (g.row < 255) {
    ++g.row;  // parked below the screen, it stays out of sight
  }
}

void PutCell(std::uint8_t byte) {
  if (g.row < kRows) {
    g.screen[g.row][g.column] = byte;
    g.written[g.row] = std::max(g.written[g.row], g.column + 1);
    g.used_rows = std::max(g.used_rows, g.row + 1);
    if (g.terminal) {
      TermMoveTo(g.row, g.column);
      Emit(Glyph(byte));
      g.term_rows_reached = std::max(g.term_rows_reached, g.row + 1);
      // At the right edge terminals differ in where the cursor stands.
      if (++g.term_column == kColumns) g.term_column_known = false;
    }
  }
  if (++g.column == kColumns) {
    g.column = 0;
    NewLine();
  }
}

void PutChar(std::uint8_t byte) {
  switch (byte) {
    case '\r': g.column = 0; return;
    case '\n':
      // The DOS console writes a line end as carriage return and line feed.
      g.column = 0;
      NewLine();
      return;
    case '\b':
      if (g.column > 0) --g.column;
      return;
    case '\a': return;
    case '\t':
      do PutCell(' ');
      while (g.column % kTabStop != 0);
      return;
    default: PutCell(byte); return;
  }
}

void ExitHook() { Close(); }

Charset DetectCharset() {
  // The locale's name mostly says its codeset ("ru_RU.CP866", "C.UTF-8"), and
  // reading it there spares loading the locale; a locale that is named but
  // not installed still tells what the terminal shows.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    if (const char* dot = std::strchr(value, '.')) {
      std::string codeset(dot + 1);
      return CharsetOfCodeset(codeset.substr(0, codeset.find('@')).c_str());
    }
    if (std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0) return Charset::Utf8;
    break;
  }
  // Otherwise the locale itself, in an object of its own so that the
  // program's global locale stays untouched.
  Charset charset = Charset::Utf8;
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    charset = CharsetOfCodeset(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
  }
  return charset;
}

void Start(std::FILE* stream, bool terminal, Charset charset) {
  g = Console{};
  g.out = stream;
  g.terminal = terminal;
  g.charset = charset;
  ClearScreenModel();
  g.open = true;
  if (!g_exit_hook) {
    g_exit_hook = true;
    std::atexit(ExitHook);
  }
}

}  // namespace

Charset CharsetOfCodeset(const char* codeset) {
  std::string name;
  for (const char* p = codeset; p && *p; ++p) {
    if (*p == '-' || *p == '_') continue;
    name += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
  }
  return name == "cp866" || name == "ibm866" || name == "866" ? Charset::Cp866 : Charset::Utf8;
}

void Open() {
  if (g.open) return;
  Start(stdout, isatty(STDOUT_FILENO) == 1, DetectCharset());
}

void Open(std::FILE* stream, bool terminal, Charset charset) {
  Close();
  Start(stream, terminal, charset);
}

bool IsTerminal() {
  Open();
  return g.terminal;
}

void Print(const char* utf8) {
  Open();
  for (const char* p = utf8; *p;) PutChar(Cp866Of(NextCode(p)));
  if (g.terminal) std::fflush(g.out);
}

void PrintError(const char* utf8) {
  Open();
  std::string text;
  for (const char* p = utf8; *p;) {
    const char32_t code = NextCode(p);
    text += code == '\n' ? std::string("\n") : Glyph(Cp866Of(code));
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void GetCursor(std::uint8_t& column, std::uint8_t& row) {
  Open();
  column = static_cast<std::uint8_t>(g.column);
  row = static_cast<std::uint8_t>(g.row);
}

void SetCursor(std::uint8_t column, std::uint8_t row) {
  Open();
  if (g.terminal && !g.cursor_hidden) {
    g.cursor_hidden = true;
    Emit("\x1b[?25l");
    std::fflush(g.out);
  }
  g.column = std::min<int>(column, kColumns - 1);
  g.row = row;
}

void TextMode() {
  Open();
  if (g.terminal) {
    // Row 0 moves to a fresh line below what the program has written.
    if (g.used_rows > 0) {
      TermMoveTo(g.used_rows, 0);
      g.term_row = 0;
      g.term_rows_reached = 1;
    }
  } else {
    for (int r = 0; r < g.used_rows; ++r) g.gone += LineText(g.screen[r], g.written[r]);
  }
  ClearScreenModel();
}

void Close() {
  if (!g.open) return;
  if (g.terminal) {
    if (g.used_rows > 0) TermMoveTo(g.used_rows, 0);
    if (g.cursor_hidden) Emit("\x1b[?25h");
  } else {
    for (int r = 0; r < g.used_rows; ++r) g.gone += LineText(g.screen[r], g.written[r]);
    Emit(g.gone);
  }
  std::fflush(g.out);
  g.open = false;
}

int Finish(int status) {
  // The screen's lines go out now, so the error of a write that fails is
  // the one errno holds after it.
  errno = 0;
  Close();
  return pc::stdout_written(errno) || status != 0 ? status : 1;
}

}  // namespace con
