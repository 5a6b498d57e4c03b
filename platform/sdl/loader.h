// The SDL2 library, loaded on first use (see loader.cpp).
#pragma once

namespace pc {

// Loads it if it is not yet loaded; false when the system has none.
bool sdl_library_loaded();

}  // namespace pc
