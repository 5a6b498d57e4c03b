// A tiny program for the machine's own tests: writes text, switches modes and
// then waits on the retrace until the script ends it.
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/ports.h"

int main() {
  pc::power_on();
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
