// The tools' output names, and the test that an output would not overwrite
// the input. Shared by both tools.
#pragma once

#include <string>

// 1 when the output would overwrite the input (after printing "Ошибка:
// исходный и выходной файлы имеют одно и тоже имя."), else 0: when the two
// names are equal byte for byte, or when they name one file already, through
// a hard or a symbolic link.
int FileNameCompare(const char* Str1, const char* Str2);

// The file's own name (after the last '/') up to and including its first
// '.', then the extension in capitals; a name without a dot gets '.' and the
// extension. The folder part is kept, so the output lands beside its input.
// Any length.
std::string OutputName(const std::string& input, const char* extension);
