// The converter's display and palette routines: the display library's mode,
// drawing target and retrace (screen.h) and its palette blocks (palette.h),
// with the converter's own whole-block loaders, and palette matching.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap.h"
#include "palette.h"
#include "screen.h"

// The converter's SetDisplayPal (declared in palette.h) sends by the mode:
// entries 0 to 15 in mode 0, all 256 in mode 1, nothing in any other mode.

// A block in the adapter's units (0 to 63), sent as it is.
void SetPallete(const RGBPAL* pRgbPal);

// A translation table: entry i is the new index of the old index i.
using PalTranslation = std::array<std::uint8_t, kPalEntries>;

// Options 0: the grey ramp. Options 1: index bits wwrrggbb give Red =
// ParamA * (r + w), Green = ParamB * (g + w), Blue = ParamC * (b + w), each
// its low 8 bits. Any other Options leaves the block as it is.
void SetStdPal(RGBPAL* pRgb, std::uint16_t Options, std::uint16_t ParamA, std::uint16_t ParamB,
               std::uint16_t ParamC);
// The identity table.
void InitPalTable(std::uint8_t* pTable);
// Every pixel p of the bitmap becomes pTable[p].
void ConvertBitmap(BITMAP* pBmp, const std::uint8_t* pTable);
// Entry i of the table: the nearest colour to pSrc[i] among pDst[wMin] to
// pDst[wMax - 1], the lowest index among equals; with wMin >= wMax the
// table is left as it is.
void PalTable(const RGBPAL* pSrc, const RGBPAL* pDst, std::uint8_t* pTable, std::uint16_t wMin,
              std::uint16_t wMax);
// The nearest of the entries 0 to 254 (255 is never searched).
std::uint8_t GetPalColor(std::uint8_t bRed, std::uint8_t bGreen, std::uint8_t bBlue, const RGBPAL* pPal);
