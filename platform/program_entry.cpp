// The entry of a program the machine may start again (a rewind): linked with
// --wrap=main, the C library's start calls this in place of the program's
// own main, which it calls once more each time the run is rewound.
//
// The program is left by an exception thrown at a contact and caught only
// here: the program's own code neither throws nor catches, and what it holds
// on its stack is destroyed on the way out.
#include <algorithm>
#include <string>

#include "capture.h"
#include "machine.h"
#include "program_image.h"
#include "report.h"
#include "script.h"

extern "C" int __real_main();

namespace pc {
namespace {

// How far a rewind goes back in machine time (to the power-on at most).
constexpr Nanos kRewindStep = 5 * kSecond;

struct RunRewound {};

struct Rewind {
  bool leaving = false;  // the program is being left, not yet started again
  Nanos from = 0;
  Nanos to = 0;
};
Rewind g_rewind;

// A video being captured would have to be made again from its start, and
// a file on a pipe cannot be: no rewind then, said as it is asked for.
bool rewind_allowed() {
  if (capture_running()) {
    report("no rewind while a video is being captured");
    return false;
  }
  if (const std::string why = not_begun_again(); !why.empty()) {
    report("no rewind while " + why);
    return false;
  }
  return true;
}

void take_rewind() {
  // Asked for while it could be, it may not be now (a capture started meanwhile).
  if (g_rewind.leaving || !rewind_allowed()) return;
  g_rewind = Rewind{true, now(), std::max<Nanos>(0, now() - kRewindStep)};
  throw RunRewound{};
}

// The program as loaded on the machine as at power-on, the window kept; the
// run's own events up to the moment gone back to play at once.
void start_again() {
  load_program_image();
  power_cycle();
  script_rewind(g_rewind.from, g_rewind.to);
  g_rewind.leaving = false;
}

}  // namespace
}  // namespace pc

extern "C" int __wrap_main() {
  pc::allow_rewind(pc::take_rewind, pc::rewind_allowed);
  for (;;) {
    try {
      return __real_main();
    } catch (const pc::RunRewound&) {
      pc::start_again();
    }
  }
}
