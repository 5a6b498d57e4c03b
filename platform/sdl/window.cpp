#include "platform/sdl/window.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/report.h"
#include "platform/sdl/placement.h"
#include "platform/sdl/x11.h"
#include "platform/settings.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Zindrel";
constexpr const char* kWindowClass = "zindrel";

// A graphics device the system could draw OpenGL with (a DRM node, or
// NVIDIA's own); without one, Mesa's OpenGL is drawn by the CPU.
bool graphics_device_present() {
  std::error_code error;
  if (fs::exists("/dev/nvidia0", error)) return true;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// The scaler's pixels are 0x00RRGGBB.
bool surface_format_fits(const SDL_Surface* surface) {
  const SDL_PixelFormat* format = surface->format;
  return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0x00FF00 &&
         format->Bmask == 0x0000FF;
}

}  // namespace

void set_window_hints() {
  // Presenting must never wait for the host's vertical blank: the machine
  // keeps its own 70 Hz.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Switching away from full screen should not minimise the game.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The window's class, whatever the program file is called: the desktop
  // entry (StartupWMClass=zindrel) finds the window by it.
  setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
}

bool Window::open(const std::string& driver) {
  // OpenGL drawn by the CPU (as under Xvfb, or without a GPU driver) costs
  // many times what drawing into the window's own pixels does for this
  // picture. Without a graphics device it can only be that, and is not even
  // tried; with one, the renderer says what draws it.
  const bool choose = !std::getenv("SDL_RENDER_DRIVER");
  const bool own_pixels = choose && driver == "x11";
  if (own_pixels && !graphics_device_present()) {
    if (!use_surface()) return false;
  } else {
    if (!make(true)) return false;
    if (choose && renderer_is_software_gl()) {
      renderer_.reset();
      window_.reset();
      if (own_pixels) {
        if (!use_surface()) return false;
      } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        if (!make(true)) return false;
      }
    }
  }
  if (renderer_) {
    if (SDL_RendererInfo info{}; SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
      software_ = std::string(info.name) == "software";
    }
  }
  by_hand_ = !x_window_manager_running(window_.get());
  return true;
}

bool Window::make(bool with_renderer) {
  // Never larger than the screen's usable area: the largest scale that fits,
  // said once where it is not the one asked for.
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
  const int scale = fitting_scale(settings().scale, known ? Size{usable.w, usable.h} : Size{});
  if (scale != settings().scale && !said_scale_) {
    report("scale " + std::to_string(settings().scale) + " does not fit the screen (" + std::to_string(usable.w) +
           " x " + std::to_string(usable.h) + " usable); the window takes scale " + std::to_string(scale));
    said_scale_ = true;
  }
  // Made hidden, so that it appears at once in full screen when asked to.
  const Size size = window_size(scale);
  window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.width, size.height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (!window_) return false;
  title_ = kTitle;
  if (!with_renderer) return true;
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
  return renderer_ != nullptr;
}

bool Window::use_surface() {
  // The window's pixels in shared memory with the X server, not a texture
  // SDL would make for them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = true;
  return make(false);
}

bool Window::renderer_is_software_gl() const {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) != 0) return false;
  if (std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (renderer.find(software) != std::string::npos) return true;
  }
  return false;
}

SDL_Surface* Window::surface() {
  if (!surface_) return nullptr;
  SDL_Surface* const surface = SDL_GetWindowSurface(window_.get());
  if (surface && surface_format_fits(surface)) return surface;
  surface_ = false;
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  software_ = true;
  return nullptr;
}

bool Window::fullscreen() const {
  if (by_hand_) return full_by_hand_;
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// SDL's full screen on X is a request to the window manager. On a bare X
// server nobody carries it out, yet SDL takes the window for as large as the
// screen and draws a picture of that size into the unchanged window: an
// enlarged corner of it shows, and stays after going back, since no resize
// ever comes to tell SDL otherwise. So without a window manager the window
// itself is moved over the screen.
void Window::set_fullscreen(bool on) {
  SDL_Window* const window = window_.get();
  if (!by_hand_) {
    SDL_SetWindowFullscreen(window, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    return;
  }
  if (on == full_by_hand_) return;
  if (on) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
  } else {
    SDL_SetWindowSize(window, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
  }
  full_by_hand_ = on;
}

void Window::set_title(bool paused, bool muted, bool recording) {
  std::string states;
  for (const auto& [on, state] : {std::pair{paused, "paused"}, {muted, "muted"}, {recording, "recording video"}}) {
    if (on) states += (states.empty() ? "" : ", ") + std::string(state);
  }
  std::string title = kTitle;
  if (!states.empty()) title += " (" + states + ")";
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

}  // namespace pc
