#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"
#include "pixcarve.h"
#include "platform/machine.h"
#include "platform/report.h"

namespace {

#ifdef PIXCARVE_LIBRARY_BUILD
char** g_argv = nullptr;

// Linked whole, this build starts in the time an empty process takes but
// cannot load the window's libraries: a run that wants them is handed, with
// the same command line and environment, to the build linked against the
// shared libraries, installed at PIXCARVE_LIBRARY_BUILD from this one's folder.
void RunLibraryBuild() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string program = PIXCARVE_LIBRARY_BUILD;
  if (length > 0) {
    self[length] = '\0';
    const char* const slash = std::strrchr(self, '/');
    program = std::string(self, slash ? static_cast<std::size_t>(slash - self) : 0) + "/" + program;
  }
  std::fflush(nullptr);
  execv(program.c_str(), g_argv);
  pc::report("cannot start " + program + ": " + std::strerror(errno));
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
  pc::set_report_name("PIXCARVE");
  // --help and --version alone, as programs take them today (--help is the
  // usage the program alone gives); any other command line is the one it
  // always took.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("PIXCARVE " ZINDREL_VERSION "\n", stdout);
    return con::Finish(0);
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) argc = 1;
#ifdef PIXCARVE_LIBRARY_BUILD
  g_argv = argv;
  pc::set_library_run(RunLibraryBuild);
#endif
  // A converter must work in scripts: where no display exists it runs headless.
  const int status = pixcarve::PixcarveMain(argc, argv, pc::power_on_headless_fallback);
  return con::Finish(status);
}
