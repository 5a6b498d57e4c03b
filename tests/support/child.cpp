#include "support/child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

pid_t StartIn(const std::filesystem::path& dir, const char* program, const Env& env,
              const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(99);
  for (const auto& [name, value] : env) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  const int err = open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program, argv.data());
  _exit(98);
}

Child::~Child() {
  if (pid_ <= 0) return;
  // Asked first: the game leaves through its shut-down, an X server takes
  // its socket and lock with it.
  kill(pid_, SIGTERM);
  if (int status = 0; wait_for(std::chrono::seconds(5), status)) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool Child::wait_for(Clock::duration limit, int& status) {
  const auto deadline = Clock::now() + limit;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  pid_ = -1;
  return true;
}

int Child::wait() {
  int status = -1;
  if (pid_ > 0 && waitpid(pid_, &status, 0) != pid_) status = -1;
  pid_ = -1;
  return status;
}

bool Child::running() {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}
