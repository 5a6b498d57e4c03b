// The entry of a program the machine may start again (a rewind): linked with
// --wrap=main, the C library's start calls this in place of the program's
// own main, which it calls once more each time the run is rewound.
//
// The program is left by an exception the machine throws at a contact and
// catches only here: the program's own code neither throws nor catches, and
// what it holds on its stack is destroyed on the way out.
#include "machine.h"

extern "C" int __real_main();

extern "C" int __wrap_main() {
  pc::allow_rewind();
  for (;;) {
    try {
      return __real_main();
    } catch (const pc::RunRewound&) {
      pc::start_rewound_run();
    }
  }
}
