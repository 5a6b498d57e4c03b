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
#include "keyboard.h"
#include "machine.h"
#include "quiet_stderr.h"
#include "sdl_library.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Zindrel";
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

// The host's keys as the PC keyboard's scan codes (set 1); the extended ones
// come behind 0xE0 as on a real keyboard.
std::optional<PcKey> pc_key(SDL_Scancode scancode) {
  struct Entry {
    SDL_Scancode sdl;
    std::uint8_t code;
    bool extended;
  };
  static constexpr Entry kKeys[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false},   {SDL_SCANCODE_1, 0x02, false},
      {SDL_SCANCODE_2, 0x03, false},        {SDL_SCANCODE_3, 0x04, false},
      {SDL_SCANCODE_4, 0x05, false},        {SDL_SCANCODE_5, 0x06, false},
      {SDL_SCANCODE_6, 0x07, false},        {SDL_SCANCODE_7, 0x08, false},
      {SDL_SCANCODE_8, 0x09, false},        {SDL_SCANCODE_9, 0x0A, false},
      {SDL_SCANCODE_0, 0x0B, false},        {SDL_SCANCODE_MINUS, 0x0C, false},
      {SDL_SCANCODE_EQUALS, 0x0D, false},   {SDL_SCANCODE_BACKSPACE, 0x0E, false},
      {SDL_SCANCODE_TAB, 0x0F, false},      {SDL_SCANCODE_Q, 0x10, false},
      {SDL_SCANCODE_W, 0x11, false},        {SDL_SCANCODE_E, 0x12, false},
      {SDL_SCANCODE_R, 0x13, false},        {SDL_SCANCODE_T, 0x14, false},
      {SDL_SCANCODE_Y, 0x15, false},        {SDL_SCANCODE_U, 0x16, false},
      {SDL_SCANCODE_I, 0x17, false},        {SDL_SCANCODE_O, 0x18, false},
      {SDL_SCANCODE_P, 0x19, false},        {SDL_SCANCODE_LEFTBRACKET, 0x1A, false},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false}, {SDL_SCANCODE_RETURN, 0x1C, false},
      {SDL_SCANCODE_LCTRL, 0x1D, false},    {SDL_SCANCODE_A, 0x1E, false},
      {SDL_SCANCODE_S, 0x1F, false},        {SDL_SCANCODE_D, 0x20, false},
      {SDL_SCANCODE_F, 0x21, false},        {SDL_SCANCODE_G, 0x22, false},
      {SDL_SCANCODE_H, 0x23, false},        {SDL_SCANCODE_J, 0x24, false},
      {SDL_SCANCODE_K, 0x25, false},        {SDL_SCANCODE_L, 0x26, false},
      {SDL_SCANCODE_SEMICOLON, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, 0x28, false},
      {SDL_SCANCODE_GRAVE, 0x29, false},    {SDL_SCANCODE_LSHIFT, 0x2A, false},
      {SDL_SCANCODE_BACKSLASH, 0x2B, false}, {SDL_SCANCODE_Z, 0x2C, false},
      {SDL_SCANCODE_X, 0x2D, false},        {SDL_SCANCODE_C, 0x2E, false},
      {SDL_SCANCODE_V, 0x2F, false},        {SDL_SCANCODE_B, 0x30, false},
      {SDL_SCANCODE_N, 0x31, false},        {SDL_SCANCODE_M, 0x32, false},
      {SDL_SCANCODE_COMMA, 0x33, false},    {SDL_SCANCODE_PERIOD, 0x34, false},
      {SDL_SCANCODE_SLASH, 0x35, false},    {SDL_SCANCODE_RSHIFT, 0x36, false},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37, false}, {SDL_SCANCODE_LALT, 0x38, false},
      {SDL_SCANCODE_SPACE, 0x39, false},    {SDL_SCANCODE_CAPSLOCK, 0x3A, false},
      {SDL_SCANCODE_F1, 0x3B, false},       {SDL_SCANCODE_F2, 0x3C, false},
      {SDL_SCANCODE_F3, 0x3D, false},       {SDL_SCANCODE_F4, 0x3E, false},
      {SDL_SCANCODE_F5, 0x3F, false},       {SDL_SCANCODE_F6, 0x40, false},
      {SDL_SCANCODE_F7, 0x41, false},       {SDL_SCANCODE_F8, 0x42, false},
      {SDL_SCANCODE_F9, 0x43, false},       {SDL_SCANCODE_F10, 0x44, false},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false}, {SDL_SCANCODE_SCROLLLOCK, 0x46, false},
      {SDL_SCANCODE_KP_7, 0x47, false},     {SDL_SCANCODE_KP_8, 0x48, false},
      {SDL_SCANCODE_KP_9, 0x49, false},     {SDL_SCANCODE_KP_MINUS, 0x4A, false},
      {SDL_SCANCODE_KP_4, 0x4B, false},     {SDL_SCANCODE_KP_5, 0x4C, false},
      {SDL_SCANCODE_KP_6, 0x4D, false},     {SDL_SCANCODE_KP_PLUS, 0x4E, false},
      {SDL_SCANCODE_KP_1, 0x4F, false},     {SDL_SCANCODE_KP_2, 0x50, false},
      {SDL_SCANCODE_KP_3, 0x51, false},     {SDL_SCANCODE_KP_0, 0x52, false},
      {SDL_SCANCODE_KP_PERIOD, 0x53, false}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false},
      {SDL_SCANCODE_F11, 0x57, false},      {SDL_SCANCODE_F12, 0x58, false},
      {SDL_SCANCODE_KP_ENTER, 0x1C, true},  {SDL_SCANCODE_RCTRL, 0x1D, true},
      {SDL_SCANCODE_KP_DIVIDE, 0x35, true}, {SDL_SCANCODE_RALT, 0x38, true},
      {SDL_SCANCODE_HOME, 0x47, true},      {SDL_SCANCODE_UP, 0x48, true},
      {SDL_SCANCODE_PAGEUP, 0x49, true},    {SDL_SCANCODE_LEFT, 0x4B, true},
      {SDL_SCANCODE_RIGHT, 0x4D, true},     {SDL_SCANCODE_END, 0x4F, true},
      {SDL_SCANCODE_DOWN, 0x50, true},      {SDL_SCANCODE_PAGEDOWN, 0x51, true},
      {SDL_SCANCODE_INSERT, 0x52, true},    {SDL_SCANCODE_DELETE, 0x53, true},
  };
  for (const Entry& entry : kKeys) {
    if (entry.sdl == scancode) return PcKey{entry.code, entry.extended};
  }
  return std::nullopt;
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
  void present() override;
  void pump() override;
  void idle(Nanos duration) override;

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

void SdlBackend::present() {
  // An unchanged picture is not made or drawn again: a still screen costs
  // a comparison of its memory a frame.
  display_inputs(inputs_);
  if (!stale_ && inputs_ == shown_inputs_) return;
  std::swap(inputs_, shown_inputs_);
  stale_ = false;
  render_display(picture_);
  const Picture& picture = picture_;
  const Size source{picture.width, picture.height};
  if ((!source_ || source != source_size_) && !make_source(source)) return;
  SDL_UpdateTexture(source_.get(), nullptr, picture.pixels.data(),
                    picture.width * static_cast<int>(sizeof(std::uint32_t)));

  Size output;
  SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
  const SDL_Rect screen = screen_rect(output);
  const Size upscaled = upscaled_size(source, screen, max_texture_);
  if ((!upscaled_ || upscaled != upscaled_size_) && !make_upscaled(upscaled)) return;

  SDL_SetRenderTarget(renderer_.get(), upscaled_.get());
  SDL_RenderCopy(renderer_.get(), source_.get(), nullptr, nullptr);
  SDL_SetRenderTarget(renderer_.get(), nullptr);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_.get());
  SDL_RenderCopy(renderer_.get(), upscaled_.get(), nullptr, &screen);
  SDL_RenderPresent(renderer_.get());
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
        host_break();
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
  if (const auto pc = pc_key(key.keysym.scancode)) host_key(*pc, pressed);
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

void SdlBackend::idle(Nanos duration) {
  // Sleep in the window system, so that a key press wakes the program at once.
  const auto ms = static_cast<int>(duration / kMillisecond);
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms)) {
    pump();
    return;
  }
  const Nanos rest = duration - static_cast<Nanos>(ms) * kMillisecond;
  if (rest > 0) Backend::idle(rest);
}

}  // namespace

std::unique_ptr<Backend> make_sdl_backend() {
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
