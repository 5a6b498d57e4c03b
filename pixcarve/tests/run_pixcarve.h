// Runs PIXCARVE on fixtures in a directory of their own: as a program, with
// its standard output to a file, or in this process on a captured console.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pixcarve.h"
#include "platform/machine.h"
#include "support/bmp_writer.h"
#include "support/console_capture.h"
#include "support/files.h"
#include "support/temp_dir.h"

struct Result {
  int status = -1;
  std::string out;  // what the standard output received
  std::string err;
};

// The program itself, in `dir`, headless unless `env` says otherwise.
inline Result RunProgram(const TempDir& dir, const std::string& args,
                         const std::string& env = "ZINDREL_VIDEO=headless") {
  const std::string command = "cd '" + dir.path() + "' && env " + env + " '" PIXCARVE_PATH "' " + args +
                              " > .stdout 2> .stderr";
  const int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(dir / ".stdout");
  r.err = ReadFile(dir / ".stderr");
  std::remove((dir / ".stdout").c_str());
  std::remove((dir / ".stderr").c_str());
  return r;
}

// The same steps in this process, on the test machine (or another way of
// switching it on), with the console captured as a pipe or a terminal
// would see it.
inline Result RunInProcess(const TempDir& dir, const std::vector<std::string>& args, bool terminal = false,
                           void (*power_on)() = pc::power_on_for_test) {
  std::vector<std::string> argv_text = {"PIXCARVE"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string here(4096, '\0');
  if (!getcwd(here.data(), here.size()) || chdir(dir.path().c_str()) != 0) return {};
  Result r;
  {
    Capture capture(terminal);
    r.status = pixcarve::PixcarveMain(static_cast<int>(argv_text.size()), argv.data(), power_on);
    r.out = capture.Finish();
  }
  if (chdir(here.c_str()) != 0) r.status = -1;
  return r;
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
