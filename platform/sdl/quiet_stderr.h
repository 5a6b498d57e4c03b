// Silences standard error for a scope: the host's libraries (audio, window
// systems) print their own complaints while probing; the user gets our line.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace pc {

class QuietStderr {
 public:
  QuietStderr() : saved_(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)), outer_(innermost_) {
    innermost_ = this;
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    restore();
    innermost_ = outer_;
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

  // Standard error given back at once from inside every quiet scope, for
  // the one line of a process that ends there (the display lost while SDL
  // starts).
  static void speak() {
    for (QuietStderr* quiet = innermost_; quiet; quiet = quiet->outer_) quiet->restore();
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }

  int saved_;
  QuietStderr* outer_;
  inline static QuietStderr* innermost_ = nullptr;
};

}  // namespace pc
