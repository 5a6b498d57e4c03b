// A private X server for the window's tests: Xvfb on the first free
// display, which it names once it accepts clients.
#pragma once

#include <sys/types.h>

#include <string>

// Its process; `display` stays empty if it does not start (or the build
// found no Xvfb).
pid_t StartXvfb(std::string& display, const char* screen);
