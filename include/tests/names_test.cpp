#include <gtest/gtest.h>

#include <string>

#include "names.h"
#include "support/console_capture.h"

namespace {

TEST(Names, OutputName) {
  struct Row {
    std::string input;
    const char* extension;
    std::string output;
  };
  const Row rows[] = {
      {"PIC.BMP", "SPR", "PIC.SPR"},
      {"pic", "PAL", "pic.PAL"},
      {"A.B.BMP", "SPR", "A.SPR"},
      // Only the file's own name is cut: the folder stays, dots and all.
      {"dir.d/pic.bmp", "SPR", "dir.d/pic.SPR"},
      {"./pic.bmp", "SPR", "./pic.SPR"},
      {"../x.bmp", "PAL", "../x.PAL"},
      {"art.v2/hero", "SPR", "art.v2/hero.SPR"},
      {"/x/dir.v2/file", "C", "/x/dir.v2/file.C"},
      {"a.b/c.d.e", "ASM", "a.b/c.ASM"},
      {"./.C", "C", "./.C"},
      {"pic.", "SPR", "pic.SPR"},
      {".bmp", "PAL", ".PAL"},
      {"pic.bmp", "spr", "pic.SPR"},
      {"", "SPR", ".SPR"},
      {std::string(40, 'n') + ".bmp", "SPR", std::string(40, 'n') + ".SPR"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    EXPECT_EQ(OutputName(r.input, r.extension), r.output);
  }
}

TEST(Names, FileNameCompare) {
  struct Row {
    const char* input;
    const char* output;
    int same;
  };
  const Row rows[] = {
      {"PIC.SPR", "PIC.SPR", 1},
      {"pic.spr", "pic.SPR", 0},
      {"PIC.SP", "PIC.SPR", 0},
      {"PIC.BMP", "PIC.SPR", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    Capture capture(false);
    EXPECT_EQ(FileNameCompare(r.input, r.output), r.same);
    EXPECT_EQ(capture.Finish(),
              r.same ? "Ошибка: исходный и выходной файлы имеют одно и тоже имя.\n" : "");
  }
}

}  // namespace
