#include "console.h"
#include "pixcarve.h"
#include "platform/machine.h"

int main(int argc, char* argv[]) {
  // A converter must work in scripts: where no display exists it runs headless.
  const int status = pixcarve::PixcarveMain(argc, argv, pc::power_on_headless_fallback);
  con::Close();
  return status;
}
