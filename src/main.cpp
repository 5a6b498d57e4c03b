// BYTEWEAVE binfile /A|/C: any file as assembler DB lines or as one C array,
// with the percentage shown as it goes.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "byteweave.h"
#include "console.h"
#include "names.h"
#include "output.h"
#include "platform/report.h"
#include "progress.h"

namespace {

constexpr const char* kUsage =
    "Эта программа переводит любые двоичные или текстовые файлы:\n"
    "  в формат ассемблера: DB 34,24,255,131,5,.....  или\n"
    "  в формат массива Си: unsigned char data[] = {34,24,255,131...};\n"
    "\n"
    "Командная строка: byteweave binfile [/A|C]\n"
    "\n"
    "  /A  -  Перевести двоичный файл в формат ассемблера.\n"
    "         Имя выходного файла binfile.asm\n"
    "  /C  -  Перевести двоичный файл в формат массива Си. \n"
    "         Имя выходного файла binfile.c\n"
    "\n";
constexpr const char* kNotFound = "Ошибка: файл не найден.\n";
constexpr const char* kNoOption = "Ошибка: не задан параметр /A или /C.\n";
constexpr const char* kWrongOption = "Ошибка: задан неправильный параметр.\n";
constexpr const char* kCreateError = "Ошибка создания выходного файла. Возможно, на диске нет места\n";
constexpr const char* kReadError = "Ошибка чтения файла.\n";
constexpr const char* kSuccess = "Операция прошла успешно.";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The percentage display of this run, in the state both tools share.
std::uint64_t file_lenght = 0;
using progress::curs_x;
using progress::curs_y;
using progress::procent;
using progress::tmp_procent;

void PutProcent(std::uint64_t x) {
  procent = Procent(x, file_lenght);
  if (procent == tmp_procent) return;
  // The percentage is a display in place; a pipe or a file gets the messages alone.
  if (!con::IsTerminal()) return;
  con::SetCursor(curs_x, curs_y);
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "%3d%%", procent);
  con::Print(text.data());
  tmp_procent = procent;
  con::SetCursor(0, 26);  // below the 25 rows: no cursor is seen
}

// The message after the conversion stands on the line below the percentage,
// which stays visible; a pipe or a file never had that line.
void BelowProcent() {
  con::SetCursor(curs_x, curs_y);
  if (con::IsTerminal()) con::Print("\n");
}

// DOS opens no directory as a file; here fopen would, and reading would fail.
File OpenInput(const char* name) {
  File in(std::fopen(name, "rb"));
  struct stat status {};
  if (in && fstat(fileno(in.get()), &status) == 0 && S_ISDIR(status.st_mode)) in.reset();
  return in;
}

// The program as it always ran, to the status it ends with.
int ByteweaveMain(int DosParam, char* Stroka[]) {
  con::Open();
  // --help and --version alone, as programs take them today; any other
  // command line is the one the program always took.
  if (DosParam == 2 && std::strcmp(Stroka[1], "--version") == 0) {
    std::fputs("BYTEWEAVE " ZINDREL_VERSION "\n", stdout);
    return 0;
  }
  if (DosParam == 1 || (DosParam == 2 && std::strcmp(Stroka[1], "--help") == 0)) {
    con::Print(kUsage);
    return 0;
  }
  // Both streams are opened binary ("b"): every byte is read and written as stored.
  const File in = OpenInput(Stroka[1]);
  if (!in) {
    con::Print(kNotFound);
    return 1;
  }
  if (DosParam < 3) {
    con::Print(kNoOption);
    return 1;
  }
  con::GetCursor(curs_x, curs_y);
  const std::optional<Output> output = ParseOption(Stroka[2]);
  if (!output) {
    con::Print(kWrongOption);
    return 1;
  }
  const std::string file_name = OutputName(Stroka[1], Extension(*output));
  if (FileNameCompare(Stroka[1], file_name.c_str())) return 1;
  // An interrupted run must not leave a text that assembles as if it were
  // whole, nor take away one that another run has finished meanwhile.
  const StopSignals stop_signals;
  OutputFile out;
  if (!out.Open(file_name)) {
    con::Print(kCreateError);
    return 1;
  }
  const std::optional<std::uint64_t> length = FileLenCalc(in.get());
  file_lenght = length.value_or(0);
  const Written written = WriteText(in.get(), out.stream(), length, *output, PutProcent);
  const bool complete = out.Close(written == Written::InFull);
  BelowProcent();
  if (!complete) {
    con::Print(written == Written::ReadError ? kReadError : kCreateError);
    return 1;
  }
  con::Print(kSuccess);
  return 0;
}

}  // namespace

int main(int DosParam, char* Stroka[]) {
  pc::set_report_name("BYTEWEAVE");
  return con::Finish(ByteweaveMain(DosParam, Stroka));
}
