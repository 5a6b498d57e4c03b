// What one displayed frame costs: the monitor picture alone, and the whole
// present in the window (run under xvfb-run where there is no display).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/vga.h"

namespace {

void set_mode(std::uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::int86(0x10, r);
}

// A screen that uses the whole colour table, as the title pictures do.
void fill_graphics_screen() {
  set_mode(0x13);
  pc::outp(0x3C8, 0);
  for (int i = 0; i < 768; ++i) pc::outp(0x3C9, static_cast<std::uint8_t>(i * 7));
  for (int i = 0; i < pc::kScreenWidth * pc::kScreenHeight; ++i) {
    pc::video_memory()[i] = static_cast<std::uint8_t>(i * 31 + i / 320);
  }
}

void fill_text_screen() {
  set_mode(0x03);
  for (int i = 0; i < pc::kTextColumns * pc::kTextRows; ++i) {
    pc::text_memory()[2 * i] = static_cast<std::uint8_t>(i);
    pc::text_memory()[2 * i + 1] = static_cast<std::uint8_t>(i * 13);
  }
}

void BM_RenderGraphics(benchmark::State& state) {
  pc::power_on_for_test();
  fill_graphics_screen();
  pc::Picture picture;
  for (auto _ : state) {
    pc::render_display(picture);
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * pc::kScreenWidth * pc::kScreenHeight);
}
BENCHMARK(BM_RenderGraphics);

void BM_RenderText(benchmark::State& state) {
  pc::power_on_for_test();
  fill_text_screen();
  pc::Picture picture;
  for (auto _ : state) {
    pc::render_display(picture);
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 720 * 400);
}
BENCHMARK(BM_RenderText);

// One window for all present runs: opening a window per run would measure
// the X server instead.
pc::Backend* window() {
  static const std::unique_ptr<pc::Backend> backend = pc::make_window_backend(false);
  return backend.get();
}

void present_frames(benchmark::State& state) {
  pc::Backend* backend = window();
  if (!backend) {
    state.SkipWithError("no display (try xvfb-run -a)");
    return;
  }
  // The window draws only a picture that changed: change one byte a frame,
  // as a program drawing on the screen would (in text, the character of a
  // cell whose colours differ, so that the change shows).
  std::uint8_t* changing = pc::bios_video_mode() == 0x13 ? pc::video_memory() : pc::text_memory() + 2;
  for (auto _ : state) {
    ++changing[0];
    backend->pump();
    backend->present();
  }
}

// A still picture: the window compares the picture's inputs and draws nothing.
void BM_PresentUnchanged(benchmark::State& state) {
  pc::Backend* backend = window();
  if (!backend) {
    state.SkipWithError("no display (try xvfb-run -a)");
    return;
  }
  pc::power_on_for_test();
  fill_graphics_screen();
  for (auto _ : state) backend->present();
}
BENCHMARK(BM_PresentUnchanged)->Unit(benchmark::kMicrosecond);

void BM_PresentGraphics(benchmark::State& state) {
  pc::power_on_for_test();
  fill_graphics_screen();
  present_frames(state);
}
BENCHMARK(BM_PresentGraphics)->Unit(benchmark::kMillisecond);

// The whole picture changed each frame (the colour table moves, as in a
// fade): every row is made and sent again.
void BM_PresentGraphicsWhole(benchmark::State& state) {
  pc::power_on_for_test();
  fill_graphics_screen();
  pc::Backend* backend = window();
  if (!backend) {
    state.SkipWithError("no display (try xvfb-run -a)");
    return;
  }
  std::uint8_t level = 0;
  for (auto _ : state) {
    pc::outp(0x3C8, static_cast<std::uint8_t>(pc::video_memory()[0]));
    pc::outp(0x3C9, level = static_cast<std::uint8_t>((level + 1) & 63));
    backend->pump();
    backend->present();
  }
}
BENCHMARK(BM_PresentGraphicsWhole)->Unit(benchmark::kMillisecond);

void BM_PresentText(benchmark::State& state) {
  pc::power_on_for_test();
  fill_text_screen();
  present_frames(state);
}
BENCHMARK(BM_PresentText)->Unit(benchmark::kMillisecond);

// The anchors: the same picture, already 960 x 720, copied straight to a
// window, nothing scaled: through SDL's software renderer, and into the
// window's own pixels (as the game's window draws under Xvfb). A changed
// frame should cost no more than the cheaper of the two.
void BM_DirectCopy(benchmark::State& state) {
  window();  // SDL itself, loaded and started by the game's window
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_Window* const direct = SDL_CreateWindow("direct", 0, 0, 960, 720, 0);
  SDL_Renderer* const renderer = direct ? SDL_CreateRenderer(direct, -1, 0) : nullptr;
  SDL_Texture* const texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 960, 720) : nullptr;
  if (!texture) {
    state.SkipWithError("no display (try xvfb-run -a)");
    return;
  }
  std::vector<std::uint32_t> pixels(960 * 720);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  for (auto _ : state) {
    ++pixels[0];
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 960 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(direct);
}
BENCHMARK(BM_DirectCopy)->Unit(benchmark::kMillisecond);

void BM_DirectCopyToSurface(benchmark::State& state) {
  window();
  SDL_Window* const direct = SDL_CreateWindow("direct", 0, 0, 960, 720, 0);
  SDL_Surface* const surface = direct ? SDL_GetWindowSurface(direct) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) {
    state.SkipWithError("no window surface");
    if (direct) SDL_DestroyWindow(direct);
    return;
  }
  std::vector<std::uint32_t> pixels(960 * 720, 0x336699);
  for (auto _ : state) {
    ++pixels[0];
    for (int y = 0; y < 720; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(y) * surface->pitch,
                  pixels.data() + static_cast<std::ptrdiff_t>(y) * 960, 960 * sizeof(std::uint32_t));
    }
    SDL_UpdateWindowSurface(direct);
  }
  SDL_DestroyWindow(direct);
}
BENCHMARK(BM_DirectCopyToSurface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
