// What the window makes with SDL, each in a pointer that destroys it.
#pragma once

#include <SDL.h>

#include <memory>

namespace pc {

// Set when the window system has failed under the window: from then on
// nothing made with SDL's video is destroyed, since that talks to a server
// that is gone (SDL waits on the dead connection for the window's unmapping,
// forever) or refuses. The process is ending; the server frees the rest.
inline bool g_window_system_lost = false;

struct SdlDeleter {
  void operator()(SDL_Window* window) const {
    if (!g_window_system_lost) SDL_DestroyWindow(window);
  }
  void operator()(SDL_Renderer* renderer) const {
    if (!g_window_system_lost) SDL_DestroyRenderer(renderer);
  }
  void operator()(SDL_Texture* texture) const {
    if (!g_window_system_lost) SDL_DestroyTexture(texture);
  }
  void operator()(SDL_GameController* controller) const {
    if (!g_window_system_lost) SDL_GameControllerClose(controller);
  }
  void operator()(SDL_Joystick* joystick) const {
    if (!g_window_system_lost) SDL_JoystickClose(joystick);
  }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using ControllerPtr = std::unique_ptr<SDL_GameController, SdlDeleter>;
using JoystickPtr = std::unique_ptr<SDL_Joystick, SdlDeleter>;

}  // namespace pc
