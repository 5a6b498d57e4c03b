#include <cstdio>
#include <cstring>

#include "console.h"
#include "pixcarve.h"
#include "platform/machine.h"

int main(int argc, char* argv[]) {
  // --help and --version alone, as programs take them today (--help is the
  // usage the program alone gives); any other command line is the one it
  // always took.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs("PIXCARVE " ZINDREL_VERSION "\n", stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) argc = 1;
  // A converter must work in scripts: where no display exists it runs headless.
  const int status = pixcarve::PixcarveMain(argc, argv, pc::power_on_headless_fallback);
  con::Close();
  return status;
}
