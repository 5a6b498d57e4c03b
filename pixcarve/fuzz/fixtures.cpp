// Writes the fixtures of the tests as files: the fuzz target's seed corpus
// and the benchmark's picture (screen.bmp, 320 x 200).
#include <cstdio>
#include <string>

#include "support/bmp_writer.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pixcarve_fixtures DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::pair<const char*, BmpFixture> seeds[] = {
      {"screen", CountingPicture(320, 200)},
      {"one", CountingPicture(1, 1)},
      {"widths", CountingPicture(5, 3)},
      {"wide", CountingPicture(999, 2)},
      {"too-wide", CountingPicture(1000, 1)},
      {"top-down", CountingPicture(4, -3)},
      {"24-bit", Changed(CountingPicture(4, 3), [](BmpFixture& s) { s.bit_count = 24; })},
      {"4-bit", Changed(CountingPicture(4, 3), [](BmpFixture& s) { s.bit_count = 4; })},
      {"rle8", Changed(CountingPicture(4, 3), [](BmpFixture& s) { s.compression = 1; })},
      {"short-table", Changed(CountingPicture(8, 4), [](BmpFixture& s) { s.colours = DistinctColours(16); })},
      {"gap", Changed(CountingPicture(5, 3), [](BmpFixture& s) { s.gap = 300; })},
      {"v5-header", Changed(CountingPicture(6, 4), [](BmpFixture& s) { s.info_size = 124; })},
      {"core-header", Changed(CountingPicture(6, 4), [](BmpFixture& s) { s.info_size = 12; })},
  };
  for (const auto& [name, pic] : seeds) WriteBytes(dir + "/" + name + ".bmp", BmpBytes(pic));
  return 0;
}
