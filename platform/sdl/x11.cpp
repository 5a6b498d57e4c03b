#include "platform/sdl/x11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace pc {
namespace {

XLossHandler g_lost = nullptr;

// The connection broke: the server ended, or someone killed our client.
int on_x_io_error(Display*) {
  g_lost("the display was lost");
  return 0;  // not reached
}

// A request the server refused; Xlib's default ends the program on any.
// The window destroyed by someone else makes every request on it fail.
int on_x_error(Display*, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    g_lost("the display was lost (the window was destroyed)");
  }
  char why[96];
  std::snprintf(why, sizeof why, "the window system refused a request (X error %u, request %u.%u)",
                static_cast<unsigned>(event->error_code), static_cast<unsigned>(event->request_code),
                static_cast<unsigned>(event->minor_code));
  g_lost(why);
  return 0;  // not reached
}

// Xlib is loaded by SDL; its functions are taken from the library SDL loaded.
template <typename Fn>
Fn xlib(const char* name) {
  void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return nullptr;
  const auto fn = reinterpret_cast<Fn>(dlsym(x11, name));
  dlclose(x11);  // SDL keeps it loaded
  return fn;
}

// The window's X display; null where it is not on X.
Display* x_display(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

}  // namespace

void watch_x_display(XLossHandler lost) {
  g_lost = lost;
  if (const auto set_io_handler = xlib<XIOErrorHandler (*)(XIOErrorHandler)>("XSetIOErrorHandler")) {
    set_io_handler(on_x_io_error);
  }
  if (const auto set_handler = xlib<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler")) set_handler(on_x_error);
}

void watch_x_display_from_start(XLossHandler lost) {
  const char* const display = std::getenv("DISPLAY");
  const char* const drivers = std::getenv("SDL_VIDEODRIVER");
  if (!display || !*display || (drivers && *drivers && !std::strstr(drivers, "x11"))) return;
  // Kept loaded: SDL's own loading and unloading then count on top of it.
  if (!dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) return;
  watch_x_display(lost);
}

// SDL's full screen on X is a request to the window manager, which a bare X
// server leaves undone (window.cpp). One is there when the root window names
// its supporting window (the EWMH check SDL itself relies on).
bool x_window_manager_running(SDL_Window* window) {
  Display* const display = x_display(window);
  if (!display) return true;
  const auto intern_atom = xlib<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
  const auto get_property =
      xlib<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                   unsigned char**)>("XGetWindowProperty");
  const auto free_data = xlib<int (*)(void*)>("XFree");
  if (!intern_atom || !get_property || !free_data) return true;
  const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = get_property(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) free_data(data);
  return found;
}

XConnection::XConnection(SDL_Window* window) {
  Display* const display = x_display(window);
  if (!display) return;
  const auto connection_number = xlib<int (*)(Display*)>("XConnectionNumber");
  if (!connection_number) return;
  display_ = display;
  fd_ = connection_number(display);
  events_queued_ = xlib<int (*)(Display*, int)>("XEventsQueued");
}

bool XConnection::woken_within(Nanos duration) const {
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
  if (events_queued_(display_, QueuedAfterFlush) > 0) return true;
  pollfd connection{fd_, POLLIN, 0};
  const timespec timeout{static_cast<std::time_t>(duration / kSecond), static_cast<long>(duration % kSecond)};
  return ppoll(&connection, 1, &timeout, nullptr) > 0;
}

}  // namespace pc
