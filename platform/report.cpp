#include "report.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

void report(const std::string& message) { std::fprintf(stderr, "zindrel: %s\n", message.c_str()); }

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
