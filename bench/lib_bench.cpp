// PutSprite on the two sizes the game draws: a 9 x 9 tile with key 0 and a
// full-screen picture with no key.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"
#include "screen.h"
#include "sprite.h"

namespace {

std::vector<std::int8_t> Image(int width, int height) {
  std::vector<std::int8_t> image = {static_cast<std::int8_t>(width >> 8), static_cast<std::int8_t>(width),
                                    static_cast<std::int8_t>(height >> 8), static_cast<std::int8_t>(height)};
  // Every third pixel 0, so that the key leaves some out.
  for (int i = 0; i < width * height; ++i) image.push_back(static_cast<std::int8_t>(i % 3 == 0 ? 0 : i % 251 + 1));
  return image;
}

void BM_PutSpriteTileKey0(benchmark::State& state) {
  pc::power_on_for_test();
  SetVirScreen(reinterpret_cast<std::int8_t*>(pc::video_memory()));
  const std::vector<std::int8_t> tile = Image(9, 9);
  int cell = 0;
  for (auto _ : state) {
    // Walks the 35 x 22 grid as the level drawing does.
    PutSprite(cell % 35 * 9, cell / 35 * 9, tile.data(), kOpCopy, 0);
    cell = (cell + 1) % (35 * 22);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 81);
}
BENCHMARK(BM_PutSpriteTileKey0);

void BM_PutSpriteFullScreen(benchmark::State& state) {
  pc::power_on_for_test();
  SetVirScreen(reinterpret_cast<std::int8_t*>(pc::video_memory()));
  const std::vector<std::int8_t> picture = Image(320, 200);
  for (auto _ : state) {
    PutSprite(0, 0, picture.data(), kOpCopy, kNoKey);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_PutSpriteFullScreen);

}  // namespace

BENCHMARK_MAIN();
