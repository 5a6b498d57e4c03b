// A host the machine runs on: shows what the devices hold and feeds in what
// the host delivers. No device knows which backend runs it; the timeline
// alone calls it, and never from inside an interrupt handler.
#pragma once

#include <memory>

#include "clock.h"

namespace pc {

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows the current picture; returns the next moment a frame is due.
  virtual Nanos present() = 0;
  // Takes the host's pending events (keys, mouse, window close).
  virtual void pump() = 0;
  // How a wait for the clock went.
  enum class Idle { Jumped, Slept, Woken };
  // Lets machine time reach `target` while the program waits: headless the
  // clock jumps there; a window sleeps until the moment is due in real time
  // (clock_real_wait), showing its frames meanwhile, and may wake early for
  // a host event (Woken: the timeline then moves the clock to where real
  // time stands and takes the events).
  virtual Idle idle_until(Nanos target) = 0;
  // The earliest moment the host itself wants to draw (its next frame);
  // kNever when it never does. The devices next have something to do at
  // `devices`: a host need not look for anything later. For the host's own
  // sleep: the timeline never ends a wait there.
  virtual Nanos next_event(Nanos now, Nanos devices) = 0;
};

// Headless: nothing shown, no host events, a virtual clock that jumps.
std::unique_ptr<Backend> make_headless_backend();
// The host's window: the SDL2 window natively, the page's canvas in a
// browser; null (after printing why, and whether the run goes on headless,
// as `headless_without` says it will) when no display is available.
std::unique_ptr<Backend> make_window_backend(bool headless_without);
// What the window's host reads of its own (the test gamepad's file), read
// before any file of the run's is written: one it cannot take ends the
// program with status 2 now.
void read_window_files();

}  // namespace pc
