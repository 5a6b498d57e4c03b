#include "names.h"

#include <cstring>

#include "console.h"

int FileNameCompare(const char* Str1, const char* Str2) {
  // Bytes, letter case included: the names are compared as DOS stored them.
  if (std::strcmp(Str1, Str2) != 0) return 0;
  con::Print("Ошибка: исходный и выходной файлы имеют одно и тоже имя.\n");
  return 1;
}

std::string OutputName(const std::string& input, const char* extension) {
  // The first dot anywhere, a directory part included, ends the kept part.
  const std::size_t dot = input.find('.');
  std::string name = dot == std::string::npos ? input + '.' : input.substr(0, dot + 1);
  for (const char* p = extension; *p; ++p) {
    name += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  }
  return name;
}
