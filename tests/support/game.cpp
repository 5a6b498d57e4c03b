#include "support/game.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

const char* GameProgram() { return GAME_BIN; }

void PutGameData(const fs::path& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) fs::copy_file(fs::path(GAME_DATA_DIR) / file, dir / file);
}

fs::path GameFolder(const std::string& name, const std::vector<std::string>& files) {
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  PutGameData(dir, files);
  return dir;
}
