// The programs under test run as children of the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a child's environment changes, in order: each variable set to its
// value, or unset where it has none.
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// `program` started in `dir` with `env`, its standard error to run.err
// there; the child's id, or -1 if there is none.
pid_t StartIn(const std::filesystem::path& dir, const char* program, const Env& env,
              const std::vector<std::string>& args = {});

// A child process, ended and reaped when it goes out of scope unless it has
// been waited for.
class Child {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  pid_t pid() const { return pid_; }
  // The wait status once the child has ended, waiting up to `limit`.
  bool wait_for(Clock::duration limit, int& status);
  // The wait status, however long the child takes; -1 for no child.
  int wait();
  bool running();

 private:
  pid_t pid_ = -1;
};
