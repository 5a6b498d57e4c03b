// The window: the monitor picture in SDL2, and the host's events.
//
// The picture is shown as a CRT showed it: 320 x 200 and 720 x 400 both fill a
// 4:3 screen. Stretching by a fraction with nearest-neighbour sampling would
// make uneven pixel rows, and linear filtering of the small picture would blur
// it. So, as Chocolate Doom does, the picture is first scaled by whole numbers
// (nearest neighbour) to at least the size it will have on screen, and only
// that large copy is filtered linearly down to the 4:3 rectangle.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "backend.h"
#include "display.h"
#include "machine.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Zindrel";
constexpr int kDefaultWidth = 960;  // 4:3, three times the graphics screen wide
constexpr int kDefaultHeight = 720;

struct SdlDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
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
  ~SdlLibrary() { SDL_Quit(); }
  bool init() { return SDL_Init(SDL_INIT_VIDEO) == 0; }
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

class SdlBackend final : public Backend {
 public:
  // False when there is no display; SDL_GetError() says why.
  bool open();
  void present() override;
  void pump() override;

 private:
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
  window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kDefaultWidth,
                                 kDefaultHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (!window_) return false;
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
  if (!renderer_) return false;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    max_texture_ = Size{info.max_texture_width, info.max_texture_height};
  }
  return true;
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
  render_display(picture_);
  const Size source{picture_.width, picture_.height};
  if ((!source_ || source != source_size_) && !make_source(source)) return;
  SDL_UpdateTexture(source_.get(), nullptr, picture_.pixels.data(),
                    picture_.width * static_cast<int>(sizeof(std::uint32_t)));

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
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0) {
          // Alt+Enter belongs to the window, never to the program.
          if (event.key.repeat == 0) toggle_fullscreen();
          break;
        }
        [[fallthrough]];
      case SDL_KEYUP:
        // Keyboard input: the keyboard controller takes these here.
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Mouse input: the mouse driver takes these here.
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::unique_ptr<Backend> make_sdl_backend() {
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->open()) {
    std::fprintf(stderr, "zindrel: no display available (%s); set ZINDREL_VIDEO=headless to run without a window\n",
                 SDL_GetError());
    return nullptr;
  }
  return backend;
}

}  // namespace pc
