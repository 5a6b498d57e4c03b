// spritegrid SPRITES.txt OUT.inc
//
// Turns the game's sprite grids into the C++ include the game is built with.
// A fault in the grids is one message naming its line, and no output.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sprite_grid.h"

namespace {

bool ReadText(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Written whole or not at all, so that a failed run leaves no half include
// for the next build to take as up to date.
bool WriteText(const std::string& path, const std::string& text) {
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush()) {
      std::remove(partial.c_str());
      return false;
    }
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: spritegrid SPRITES.txt OUT.inc\n");
    return 2;
  }
  std::string text;
  if (!ReadText(argv[1], text)) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  const sprite_grid::ParseResult parsed = sprite_grid::Parse(text);
  if (parsed.error) {
    std::fprintf(stderr, "%s:%d: %s\n", argv[1], parsed.error->line, parsed.error->message.c_str());
    return 1;
  }
  if (!WriteText(argv[2], sprite_grid::WriteInclude(parsed.sprites))) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
