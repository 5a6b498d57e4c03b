// The window's X11 side, through the Xlib that SDL loaded: the failures of
// the connection, the window manager's presence, and a wait on the
// connection itself.
#pragma once

#include <SDL.h>

#include "platform/clock.h"

struct _XDisplay;  // Xlib's Display

namespace pc {

// Told why the window system failed under the window; never returns.
using XLossHandler = void (*)(const char* why);

// Xlib's own handlers print their text and call exit(), and exit's
// power_off would tear the window down through the failed connection: these
// hand every failure to `lost` instead.
void watch_x_display(XLossHandler lost);

// The same before SDL starts its video, wherever it may choose X (DISPLAY is
// set, and SDL_VIDEODRIVER names no other): its start-up already opens the
// connection and reads from it, and a server gone then would end the
// program in Xlib's words, unheard under the start's quiet standard error.
// Xlib is loaded here for that; SDL finds it loaded. After the start SDL has
// put a handler of its own before ours: watch_x_display again.
void watch_x_display_from_start(XLossHandler lost);

// Whether a window manager serves the window's screen (true where the
// window is not on X, or nothing can be asked).
bool x_window_manager_running(SDL_Window* window);

// Waiting on the X connection itself: a sleep of SDL's own pumps the events
// and looks through Xlib's queue several times over, some twenty system
// calls a wake, and only to the millisecond. This is one poll, to the
// nanosecond, after Xlib's queue is found empty and its requests are sent.
class XConnection {
 public:
  XConnection() = default;
  // Empty where the window is not on X.
  explicit XConnection(SDL_Window* window);
  explicit operator bool() const { return display_ && fd_ >= 0 && events_queued_; }

  // True when an event waits in SDL's queue or Xlib's, or comes within
  // `duration` (more than 0).
  bool woken_within(Nanos duration) const;

 private:
  _XDisplay* display_ = nullptr;
  int fd_ = -1;
  int (*events_queued_)(_XDisplay*, int) = nullptr;
};

}  // namespace pc
