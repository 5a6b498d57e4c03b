// PutSprite on the two sizes the game draws: a 9 x 9 tile with key 0 and a
// full-screen picture with no key. A whole colour table sent to the DAC: the
// 768 bytes one by one (the anchor), as one port run, and the library's load.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "palette.h"
#include "platform/machine.h"
#include "platform/ports.h"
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

std::array<std::uint8_t, kPalBytes> Table() {
  std::array<std::uint8_t, kPalBytes> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i % 64);
  return table;
}

void BM_DacTableOneByOne(benchmark::State& state) {
  pc::power_on_for_test();
  const auto table = Table();
  for (auto _ : state) {
    pc::outp(0x3C8, 0);
    for (const std::uint8_t b : table) pc::outp(0x3C9, b);
  }
  state.SetItemsProcessed(state.iterations() * kPalBytes);
}
BENCHMARK(BM_DacTableOneByOne);

void BM_DacTableAsRun(benchmark::State& state) {
  pc::power_on_for_test();
  const auto table = Table();
  for (auto _ : state) {
    pc::outp(0x3C8, 0);
    pc::outsb(0x3C9, table.data(), table.size());
  }
  state.SetItemsProcessed(state.iterations() * kPalBytes);
}
BENCHMARK(BM_DacTableAsRun);

// With its wait for the retrace: a frame of machine time each.
void BM_SetDisplayPal(benchmark::State& state) {
  pc::power_on_for_test();
  PaletteBlock block{};
  for (std::size_t e = 0; e < block.size(); ++e) {
    const auto v = static_cast<std::uint8_t>(e);
    block[e] = RGBPAL{v, v, v};
  }
  for (auto _ : state) SetDisplayPal(block.data());
  state.SetItemsProcessed(state.iterations() * kPalBytes);
}
BENCHMARK(BM_SetDisplayPal);

}  // namespace

BENCHMARK_MAIN();
