// The game as the build made it, and folders of the tests' own to run it in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The pictures the game reads from its current folder.
inline const std::vector<std::string> kGameDataFiles = {"SLD.DAT", "SLD1.DAT", "SLD2.DAT"};

const char* GameProgram();

// Copies the data files named from beside the program into `dir`.
void PutGameData(const std::filesystem::path& dir, const std::vector<std::string>& files = kGameDataFiles);

// A fresh folder `name` in the tests' temporary folder (TEST_TMPDIR where
// it is set), left there after the test, with the data files named in it.
std::filesystem::path GameFolder(const std::string& name, const std::vector<std::string>& files = kGameDataFiles);
