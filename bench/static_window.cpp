// The anchor of the window's CPU: a plain SDL program that shows one still
// picture in a 960 x 720 window and presents it again at the VGA's 70 Hz,
// as a program that draws every frame does. It sends the whole window each
// frame through the window's own pixels in memory shared with the X server,
// the cheapest way SDL has under Xvfb (and the way the game's window draws
// there).
//   bench_static_window SECONDS
#include <SDL.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // Else SDL would make the window's pixels a texture of OpenGL's, which
  // the CPU draws where there is no graphics device.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* const window =
      SDL_CreateWindow("static", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, SDL_WINDOW_SHOWN);
  SDL_Surface* const surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface || surface->format->BytesPerPixel != 4) return 1;
  // A picture with something in every pixel, as the title's is.
  for (int y = 0; y < surface->h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) row[x] = static_cast<std::uint32_t>(x * 7 + y * 13) * 2654435761u >> 8;
  }
  // The VGA's frame: 800 x 449 dots at 25.175 MHz.
  const Uint64 rate = SDL_GetPerformanceFrequency();
  const Uint64 frame = rate * 800 * 449 / 25175000;
  const Uint64 start = SDL_GetPerformanceCounter();
  const auto end = start + static_cast<Uint64>(seconds * static_cast<double>(rate));
  for (Uint64 due = start; due < end; due += frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) due = end;
    }
    SDL_UpdateWindowSurface(window);
    const Uint64 at = SDL_GetPerformanceCounter();
    if (due + frame > at) SDL_Delay(static_cast<Uint32>((due + frame - at) * 1000 / rate));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
