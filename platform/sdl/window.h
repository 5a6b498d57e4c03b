// The window and what draws into it: made hidden at the scale setting, with
// one of SDL's renderers, or with none where the only OpenGL would be drawn
// by the CPU under X (the scaler then draws into the window's own pixels);
// full screen, and the title.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/sdl/handles.h"

namespace pc {

// What SDL must be told before it starts.
void set_window_hints();

class Window {
 public:
  // Makes the window (hidden) and what draws into it under SDL's video
  // `driver`; false when there is no display, and SDL_GetError() says why.
  bool open(const std::string& driver);
  void show() { SDL_ShowWindow(window_.get()); }
  SDL_Window* get() const { return window_.get(); }

  // The window's own pixels to draw into; null where a renderer draws. A
  // window with no surface, or one that keeps pixels some other way, is
  // drawn from then on by SDL's software renderer, which converts.
  SDL_Surface* surface();
  SDL_Renderer* renderer() const { return renderer_.get(); }
  // SDL's software renderer: the window's surface keeps what was drawn.
  bool software_renderer() const { return software_; }

  bool fullscreen() const;
  void set_fullscreen(bool on);
  // "Zindrel", with what holds it: "(paused, muted, recording video)".
  void set_title(bool paused, bool muted, bool recording);

 private:
  bool make(bool with_renderer);
  bool use_surface();
  bool renderer_is_software_gl() const;

  WindowPtr window_;
  RendererPtr renderer_;  // after the window, so that it goes first
  bool surface_ = false;  // no renderer: the scaler draws into the window's surface
  bool software_ = false;
  std::string title_;
  bool said_scale_ = false;  // that the scale asked for does not fit
  // Without a window manager full screen is the window moved over the screen.
  bool by_hand_ = false;
  bool full_by_hand_ = false;
  SDL_Rect windowed_{};  // where the window stood before
};

}  // namespace pc
