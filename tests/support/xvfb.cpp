#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

pid_t StartXvfb(std::string& display, const char* screen) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string fd = std::to_string(ready[1]);
    // -noreset: a server that resets as its last client goes may drop the
    // next one mid-connection, as a test's xdotool leaves while the game arrives.
    execl(XVFB_BIN, XVFB_BIN, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", screen,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (!number.empty() && c == '\n') display = ":" + number;
  return pid;
}
