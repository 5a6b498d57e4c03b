// A tiny program for the machine's own tests: writes text, switches modes and
// then waits on the retrace until the script ends it. With the argument
// "host-keys" the host first types a few keys, as a window would deliver
// them (and as a recording takes them).
#include <cstring>

#include "platform/bios.h"
#include "platform/keyboard_controller.h"
#include "platform/machine.h"
#include "platform/ports.h"

int main(int argc, char* argv[]) {
  pc::power_on();
  if (argc > 1 && std::strcmp(argv[1], "host-keys") == 0) {
    for (int i = 0; i < 3; ++i) {
      pc::host_key(pc::PcKey{0x1E, false}, true);
      pc::host_key(pc::PcKey{0x1E, false}, false);
    }
  }
  pc::write_text("Hello\r\n", 0x07);
  pc::write_text("tab\t\"q\"\\ \x01", 0x1F);
  pc::Regs regs;
  regs.ax = 0x0013;
  pc::int86(0x10, regs);
  for (;;) {
    while (!(pc::inp(0x3DA) & 8)) {
    }
    while (pc::inp(0x3DA) & 8) {
    }
  }
}
