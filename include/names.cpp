#include "names.h"

#include <sys/stat.h>

#include <cstring>

#include "console.h"

namespace {

// Two names of one file: equal device and inode, links followed. A name
// that does not exist yet names no file.
bool SameFile(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a, &first) != 0 || ::stat(b, &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

int FileNameCompare(const char* Str1, const char* Str2) {
  // Bytes, letter case included, as DOS stored the names; and where a link
  // makes two names one file, the file itself.
  if (std::strcmp(Str1, Str2) != 0 && !SameFile(Str1, Str2)) return 0;
  con::Print("Ошибка: исходный и выходной файлы имеют одно и тоже имя.\n");
  return 1;
}

std::string OutputName(const std::string& input, const char* extension) {
  // Only the file's own name is cut at its first dot: a dotted folder, or
  // "./" and "../", keep their dots.
  const std::size_t slash = input.rfind('/');
  const std::size_t own = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = input.find('.', own);
  std::string name = dot == std::string::npos ? input + '.' : input.substr(0, dot + 1);
  for (const char* p = extension; *p; ++p) {
    name += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  return name;
}
