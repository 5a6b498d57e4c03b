// What one displayed frame costs: the monitor picture alone, and the whole
// present in the window (run under xvfb-run where there is no display).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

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
  static const std::unique_ptr<pc::Backend> backend = pc::make_window_backend();
  return backend.get();
}

void present_frames(benchmark::State& state) {
  pc::Backend* backend = window();
  if (!backend) {
    state.SkipWithError("no display (try xvfb-run -a)");
    return;
  }
  // The window draws only a picture that changed: change one byte a frame,
  // as a program drawing on the screen would.
  std::uint8_t* changing = pc::bios_video_mode() == 0x13 ? pc::video_memory() : pc::text_memory();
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

void BM_PresentText(benchmark::State& state) {
  pc::power_on_for_test();
  fill_text_screen();
  present_frames(state);
}
BENCHMARK(BM_PresentText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
