// Palette blocks, the colour table of the adapter, and fades.
//
// A palette block is 256 RGBPAL entries, 768 bytes with no header, in full
// 8-bit intensities; the adapter takes 6 bits, so whole blocks are sent
// divided by 4. The single-entry routines work in the adapter's own units.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct RGBPAL {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;
};

// One colour in the adapter's units, passed by value.
struct _RGB {
  std::uint8_t Red;
  std::uint8_t Green;
  std::uint8_t Blue;
};

constexpr int kPalEntries = 256;
constexpr std::size_t kPalBytes = 768;
using PaletteBlock = std::array<RGBPAL, kPalEntries>;
static_assert(sizeof(RGBPAL) == 3 && sizeof(PaletteBlock) == kPalBytes, "a block is 768 bytes");

// Whole blocks: wait for the retrace, then send all 768 components from entry 0.
void SetDisplayPal(const RGBPAL* pRgbPal);
void SetPal(const std::int8_t* pRgbPal);

// Single entries, values unchanged (the adapter keeps their low 6 bits).
void SetPalReg(std::int8_t entry, std::int8_t red, std::int8_t green, std::int8_t blue);
// One unit per retrace towards the target, until all three components reach it.
void MorphPalReg(std::int8_t entry, int red, int green, int blue, int targetRed, int targetGreen,
                 int targetBlue);
// One unit below (above) the given colour, after a retrace wait.
void DecPalReg(int entry, _RGB colour);
void IncPalReg(int entry, _RGB colour);

// Fades: 256 steps of one unit each, one step per retrace, the block changed
// in place and shown after every step.
void PaletteOff(RGBPAL* block);
void PaletteMorph(RGBPAL* block, const RGBPAL* target);

void PaletteNull(RGBPAL* block);
void PaletteFF(RGBPAL* block);
void CopyBufToPal(RGBPAL* destination, const std::int8_t* source);

// What the whole-block loaders share: wait for the retrace, select entry 0 and
// send `count` bytes in one burst, divided by 4 when they are 8-bit
// intensities. The converter builds its own loaders on it.
enum class PalUnits { EightBit, SixBit };
void SendPalBytes(const std::uint8_t* bytes, std::size_t count, PalUnits units);
