// A presentation backend: shows what the devices hold and feeds in what the
// host delivers. No device knows which backend runs it.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "clock.h"

namespace pc {

class Backend {
 public:
  virtual ~Backend() = default;
  // Called once per displayed frame while the program is in contact.
  virtual void present() = 0;
  // Takes the host's pending events (keys, mouse, window close).
  virtual void pump() = 0;
  // Lets the host sleep for up to `duration` while the program waits; a
  // backend may return early when a host event arrives.
  virtual void idle(Nanos duration) { std::this_thread::sleep_for(std::chrono::nanoseconds(duration)); }
};

// The SDL2 window; null (after printing why) when no display is available.
std::unique_ptr<Backend> make_sdl_backend();

}  // namespace pc
