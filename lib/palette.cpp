// The palette routines that the game and the converter share. The two
// whole-block loaders differ between them and live in palette_load.cpp.
#include "palette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "platform/pc.h"
#include "screen.h"

namespace {

// The DAC: an index written to 0x3C8 selects an entry, three writes to 0x3C9
// give its red, green and blue, and the selection moves on.
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;

constexpr int kFadeSteps = 256;

template <typename T>
T StepToward(T value, T target) {
  if (value < target) return static_cast<T>(value + 1);
  if (value > target) return static_cast<T>(value - 1);
  return value;
}

void SendReg(int entry, const _RGB& colour) {
  SetPalReg(static_cast<std::int8_t>(entry), static_cast<std::int8_t>(colour.Red),
            static_cast<std::int8_t>(colour.Green), static_cast<std::int8_t>(colour.Blue));
}

}  // namespace

void SendPalBytes(const std::uint8_t* bytes, std::size_t count, PalUnits units) {
  // The burst follows the wait at once, so that the colours change between frames.
  WaitDisplayVrt();
  pc::outp(kDacWriteIndexPort, 0);
  if (units == PalUnits::SixBit) {
    pc::outsb(kDacDataPort, bytes, count);
    return;
  }
  // A string write sends memory as it is: the divided block is made first,
  // over the whole buffer, a loop of one length that the compiler makes wide.
  std::array<std::uint8_t, kPalBytes> divided{};
  while (count > 0) {
    const std::size_t n = std::min(count, divided.size());
    std::memcpy(divided.data(), bytes, n);
    for (std::uint8_t& b : divided) b = static_cast<std::uint8_t>(b >> 2);
    pc::outsb(kDacDataPort, divided.data(), n);
    bytes += n;
    count -= n;
  }
}

void SetPalReg(std::int8_t entry, std::int8_t red, std::int8_t green, std::int8_t blue) {
  pc::outp(kDacWriteIndexPort, static_cast<std::uint8_t>(entry));
  const std::uint8_t colour[] = {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                 static_cast<std::uint8_t>(blue)};
  pc::outsb(kDacDataPort, colour, std::size(colour));
}

void MorphPalReg(std::int8_t entry, int red, int green, int blue, int targetRed, int targetGreen,
                 int targetBlue) {
  while (red != targetRed || green != targetGreen || blue != targetBlue) {
    red = StepToward(red, targetRed);
    green = StepToward(green, targetGreen);
    blue = StepToward(blue, targetBlue);
    WaitDisplayVrt();
    SendReg(entry, _RGB{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                        static_cast<std::uint8_t>(blue)});
  }
}

void DecPalReg(int entry, _RGB colour) {
  colour = {StepToward<std::uint8_t>(colour.Red, 0), StepToward<std::uint8_t>(colour.Green, 0),
            StepToward<std::uint8_t>(colour.Blue, 0)};
  WaitDisplayVrt();
  SendReg(entry, colour);
}

void IncPalReg(int entry, _RGB colour) {
  colour = {StepToward<std::uint8_t>(colour.Red, 255), StepToward<std::uint8_t>(colour.Green, 255),
            StepToward<std::uint8_t>(colour.Blue, 255)};
  WaitDisplayVrt();
  SendReg(entry, colour);
}

void PaletteOff(RGBPAL* block) {
  // Every step redoes all 768 components, also once they have reached 0.
  PaletteMorph(block, PaletteBlock{}.data());
}

void PaletteMorph(RGBPAL* block, const RGBPAL* target) {
  // The target held apart from the block (it may be the block itself), so
  // that a step is one loop of one length over the components, without
  // branches: the compiler makes it wide.
  std::array<std::uint8_t, kPalBytes> to;
  std::memcpy(to.data(), target, kPalBytes);
  auto* components = reinterpret_cast<std::uint8_t*>(block);
  for (int step = 0; step < kFadeSteps; ++step) {
    for (std::size_t i = 0; i < kPalBytes; ++i) {
      const std::uint8_t c = components[i];
      components[i] = static_cast<std::uint8_t>(c + (c < to[i]) - (c > to[i]));
    }
    SetDisplayPal(block);
  }
}

void PaletteNull(RGBPAL* block) { std::fill_n(block, kPalEntries, RGBPAL{0, 0, 0}); }

void PaletteFF(RGBPAL* block) { std::fill_n(block, kPalEntries, RGBPAL{255, 255, 255}); }

void CopyBufToPal(RGBPAL* destination, const std::int8_t* source) {
  std::memcpy(destination, source, kPalBytes);
}
