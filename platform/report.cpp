#include "report.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
const char* g_name = "zindrel";
}  // namespace

void report(const std::string& message) { std::fprintf(stderr, "%s: %s\n", g_name, message.c_str()); }

void set_report_name(const char* name) { g_name = name; }

bool stdout_written(int error) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  if (errno != 0) error = errno;
  report(error != 0 ? std::string("write error: ") + std::strerror(error) : "write error");
  return false;
}

void fail(ExitStatus status, const std::string& message) {
  report(message);
  std::exit(status_code(status));
}

void fail_now(ExitStatus status, const std::string& message) {
  report(message);
  std::fflush(nullptr);
  std::_Exit(status_code(status));
}

}  // namespace pc
