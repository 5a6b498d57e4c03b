// Output names and the same-name test, shared by both tools.
#pragma once

#include <string>

// 1 when the two names are equal byte for byte (after printing
// "Ошибка: исходный и выходной файлы имеют одно и тоже имя."), else 0.
int FileNameCompare(const char* Str1, const char* Str2);

// The input name up to and including its first '.', then the extension in
// capitals; a name without a dot gets '.' and the extension. Any length.
std::string OutputName(const std::string& input, const char* extension);
