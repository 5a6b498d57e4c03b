// The window: the monitor picture in SDL2, and the host's events.
//
// The picture is shown as a CRT showed it: 320 x 200 and 720 x 400 both fill a
// 4:3 screen. Stretching by a fraction with nearest-neighbour sampling would
// make uneven pixel rows, and linear filtering of the small picture would blur
// it. So, as Chocolate Doom does, the picture is first scaled by whole numbers
// (nearest neighbour) to at least the size it will have on screen, and only
// that large copy is filtered linearly down to the 4:3 rectangle.
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"
#include "display.h"
#include "keyboard_controller.h"
#include "keys.h"
#include "machine.h"
#include "timeline.h"
#include "vga.h"
#include "quiet_stderr.h"
#include "sdl_library.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Zindrel";
constexpr const char* kWindowClass = "zindrel";
constexpr int kDefaultWidth = 960;  // 4:3, three times the graphics screen wide
constexpr int kDefaultHeight = 720;

// Set when the window system has failed under the window: from then on
// nothing made with SDL's video is destroyed, since that talks to a server
// that is gone (SDL waits on the dead connection for the window's unmapping,
// forever) or refuses. The process is ending; the server frees the rest.
bool g_abandoned = false;

struct SdlDeleter {
  void operator()(SDL_Window* window) const {
    if (!g_abandoned) SDL_DestroyWindow(window);
  }
  void operator()(SDL_Renderer* renderer) const {
    if (!g_abandoned) SDL_DestroyRenderer(renderer);
  }
  void operator()(SDL_Texture* texture) const {
    if (!g_abandoned) SDL_DestroyTexture(texture);
  }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;

// Owns SDL itself: quits it after everything made with it has gone.
class SdlLibrary {
 public:
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (!g_abandoned) SDL_Quit();
  }
  bool init() {
    QuietStderr quiet;  // probing for a window system is noisy where there is none
    return SDL_Init(SDL_INIT_VIDEO) == 0;
  }
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The largest 4:3 rectangle in the middle of the output; the rest stays black.
SDL_Rect screen_rect(Size output) {
  int width = output.width;
  int height = output.height;
  if (width * 3 > height * 4) {
    width = height * 4 / 3;
  } else {
    height = width * 3 / 4;
  }
  return SDL_Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

// Whole-number factors for each axis, so that the upscaled picture is at
// least as large as the screen rectangle and the final filtering only shrinks.
Size upscaled_size(Size source, const SDL_Rect& screen, Size max_texture) {
  const auto factor = [](int target, int length, int limit) {
    int f = std::max(1, (target + length - 1) / length);
    if (limit > 0) f = std::max(1, std::min(f, limit / length));
    return f;
  };
  return Size{source.width * factor(screen.w, source.width, max_texture.width),
              source.height * factor(screen.h, source.height, max_texture.height)};
}

// Xlib's own handlers print their text and call exit(), and exit's
// power_off would tear the window down through the failed connection. These
// say it in one line, switch the machine off without the window system, and
// end the process without atexit handlers or library destructors, which
// might talk to X again.
[[noreturn]] void end_without_window(const char* why) {
  g_abandoned = true;
  std::fprintf(stderr, "zindrel: %s\n", why);
  power_off();
  std::fflush(nullptr);
  std::_Exit(1);
}

// The connection broke: the server ended, or someone killed our client.
int on_x_io_error(Display*) { end_without_window("the display was lost"); }

// A request the server refused; Xlib's default ends the program on any.
// The window destroyed by someone else makes every request on it fail.
int on_x_error(Display*, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    end_without_window("the display was lost (the window was destroyed)");
  }
  char why[96];
  std::snprintf(why, sizeof why, "the window system refused a request (X error %u, request %u.%u)",
                static_cast<unsigned>(event->error_code), static_cast<unsigned>(event->request_code),
                static_cast<unsigned>(event->minor_code));
  end_without_window(why);
}

// Xlib is loaded by SDL; its handlers are set through the library SDL loaded.
void watch_x_display() {
  void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  using SetIoHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetHandler = XErrorHandler (*)(XErrorHandler);
  const auto set_io_handler = reinterpret_cast<SetIoHandler>(dlsym(x11, "XSetIOErrorHandler"));
  const auto set_handler = reinterpret_cast<SetHandler>(dlsym(x11, "XSetErrorHandler"));
  if (set_io_handler) set_io_handler(on_x_io_error);
  if (set_handler) set_handler(on_x_error);
  dlclose(x11);  // SDL keeps it loaded
}

class SdlBackend final : public Backend {
 public:
  // False when there is no display; SDL_GetError() says why.
  bool open();
  Nanos present() override;
  void pump() override;
  Idle idle_until(Nanos target) override;
  Nanos next_event(Nanos now) override { return next_frame_start(now); }

 private:
  void key_event(const SDL_KeyboardEvent& key);
  void mouse_event();
  bool make_window();
  bool renderer_is_software_gl();
  bool make_source(Size size);
  bool make_upscaled(Size size);
  void toggle_fullscreen();

  SdlLibrary sdl_;  // first, so that it is destroyed last
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr source_;    // the monitor picture, 1:1
  TexturePtr upscaled_;  // the picture scaled up by whole numbers
  Size source_size_;
  Size upscaled_size_;
  Size max_texture_;
  Picture picture_;
  std::vector<std::uint8_t> inputs_;
  std::vector<std::uint8_t> shown_inputs_;  // what the window shows now was made from these
  bool stale_ = true;         // the window must be drawn again
  bool swallow_enter_ = false;  // the Enter of Alt+Enter is the window's
};

bool SdlBackend::open() {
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
  if (!sdl_.init()) return false;
  // Without a window system SDL falls back to drivers that draw nowhere; a
  // window nobody sees is no display, unless someone asked for it by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no window system; SDL found only its %s driver", driver.c_str());
    return false;
  }
  if (driver == "x11") watch_x_display();
  if (!make_window()) return false;
  if (renderer_is_software_gl() && !std::getenv("SDL_RENDER_DRIVER")) {
    // OpenGL drawn by the CPU (as under Xvfb, or without a GPU driver) costs
    // many times what SDL's own software renderer does for this picture.
    renderer_.reset();
    window_.reset();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (!make_window()) return false;
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    max_texture_ = Size{info.max_texture_width, info.max_texture_height};
  }
  return true;
}

bool SdlBackend::make_window() {
  window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kDefaultWidth,
                                 kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) return false;
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
  return renderer_ != nullptr;
}

bool SdlBackend::renderer_is_software_gl() {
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

bool SdlBackend::make_source(Size size) {
  source_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, size.width,
                                  size.height));
  if (!source_) return false;
  SDL_SetTextureScaleMode(source_.get(), SDL_ScaleModeNearest);
  source_size_ = size;
  return true;
}

bool SdlBackend::make_upscaled(Size size) {
  upscaled_.reset(
      SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, size.width, size.height));
  if (!upscaled_) return false;
  SDL_SetTextureScaleMode(upscaled_.get(), SDL_ScaleModeLinear);
  upscaled_size_ = size;
  return true;
}

Nanos SdlBackend::present() {
  // One frame of the monitor's 70 Hz at most; the next is due at its start.
  const Nanos next = next_frame_start(now());
  // An unchanged picture is not made or drawn again: a still screen costs
  // a comparison of its memory a frame.
  display_inputs(inputs_);
  if (!stale_ && inputs_ == shown_inputs_) return next;
  std::swap(inputs_, shown_inputs_);
  stale_ = false;
  render_display(picture_);
  const Picture& picture = picture_;
  const Size source{picture.width, picture.height};
  if ((!source_ || source != source_size_) && !make_source(source)) return next;
  SDL_UpdateTexture(source_.get(), nullptr, picture.pixels.data(),
                    picture.width * static_cast<int>(sizeof(std::uint32_t)));

  Size output;
  SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
  const SDL_Rect screen = screen_rect(output);
  const Size upscaled = upscaled_size(source, screen, max_texture_);
  if ((!upscaled_ || upscaled != upscaled_size_) && !make_upscaled(upscaled)) return next;

  SDL_SetRenderTarget(renderer_.get(), upscaled_.get());
  SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, nullptr);
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), upscaled_.get(), nullptr, &screen);
  SDL_RenderPresent(renderer_.get());
  return next;
}

void SdlBackend::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_.get(), full ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP));
}

void SdlBackend::pump() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:  // also what closing the (only) window posts
        request_break();
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures went with the device; the next present makes new ones.
        source_.reset();
        upscaled_.reset();
        stale_ = true;
        break;
      case SDL_WINDOWEVENT:
        stale_ = true;  // resized, exposed, restored: draw it again
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        key_event(event.key);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        mouse_event();
        break;
      default:
        break;
    }
  }
}

void SdlBackend::key_event(const SDL_KeyboardEvent& key) {
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool enter = key.keysym.scancode == SDL_SCANCODE_RETURN;
  if (enter && pressed && (key.keysym.mod & KMOD_ALT) != 0) {
    // Alt+Enter belongs to the window, never to the program.
    if (key.repeat == 0) toggle_fullscreen();
    swallow_enter_ = true;
    return;
  }
  if (enter && !pressed && swallow_enter_) {
    swallow_enter_ = false;
    return;
  }
  if (key.keysym.scancode == SDL_SCANCODE_PAUSE) {
    // Pause sends its six bytes on the press and nothing on the release.
    if (pressed && key.repeat == 0) {
      static constexpr std::uint8_t kPause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
      for (const std::uint8_t byte : kPause) keyboard_raw(byte);
    }
    return;
  }
  // A held key repeats its make code as the host repeats it.
  // SDL's scancodes are the keys' USB HID usages.
  if (const auto pc = key_by_usage(static_cast<std::uint16_t>(key.keysym.scancode))) host_key(*pc, pressed);
}

void SdlBackend::mouse_event() {
  // The window's point over the 4:3 picture, in the driver's 640 x 200 units.
  int x = 0, y = 0;
  const Uint32 buttons = SDL_GetMouseState(&x, &y);
  Size window;
  SDL_GetWindowSize(window_.get(), &window.width, &window.height);
  const SDL_Rect screen = screen_rect(window);
  if (screen.w <= 0 || screen.h <= 0) return;
  const int driver_x = std::clamp((x - screen.x) * 640 / screen.w, 0, 639);
  const int driver_y = std::clamp((y - screen.y) * 200 / screen.h, 0, 199);
  std::uint8_t bits = 0;
  if (buttons & SDL_BUTTON_LMASK) bits |= 1;
  if (buttons & SDL_BUTTON_RMASK) bits |= 2;
  if (buttons & SDL_BUTTON_MMASK) bits |= 4;
  host_mouse(driver_x, driver_y, bits);
}

Backend::Idle SdlBackend::idle_until(Nanos target) {
  // Sleep in the window system, so that a key press wakes the program at
  // once; the timeline takes the event.
  const Nanos duration = target - now();
  const auto ms = static_cast<int>(duration / kMillisecond);
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms)) return Idle::Woken;
  clock_advance_to(target);  // the rest, under a millisecond
  return Idle::Slept;
}

}  // namespace

std::unique_ptr<Backend> make_window_backend() {
  if (!sdl_library_loaded()) {
    std::fprintf(stderr, "zindrel: no display available (SDL2 cannot be loaded); set ZINDREL_VIDEO=headless to run without a window\n");
    return nullptr;
  }
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->open()) {
    std::fprintf(stderr, "zindrel: no display available (%s); set ZINDREL_VIDEO=headless to run without a window\n",
                 SDL_GetError());
    return nullptr;
  }
  return backend;
}

}  // namespace pc
