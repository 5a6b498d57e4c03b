// The BMP reader: uncompressed 256-colour pictures with an information
// header of 40 bytes or more. Each routine opens the file, checks the two
// headers, reads what it delivers and closes the file again.
#pragma once

#include <array>
#include <cstdint>

#include "bitmap.h"
#include "palette.h"

// Result codes.
constexpr std::uint8_t kBmpOk = 0;
constexpr std::uint8_t kBmpCannotOpen = 1;
constexpr std::uint8_t kBmpReadError = 2;    // a failed read, or not "BM"
constexpr std::uint8_t kBmpUnsupported = 3;  // not a kind this reader takes

// The widest stored row: 999 pixels padded to a multiple of 4.
constexpr std::uint32_t kMaxLineBytes = 1000;
// Rows are counted in a signed 16-bit counter.
constexpr std::uint32_t kMaxBmpHeight = 32767;

// One stored row as read from the file; the reader is therefore not reentrant.
extern std::array<std::uint8_t, kMaxLineBytes> MaxLine;

// The 256 colours of the table, as 8-bit red, green, blue.
std::uint8_t LoadBMPPal(const char* pFileName, RGBPAL* pRgbPal);
// Width and Height only.
std::uint8_t LoadBMPInfo(const char* pFileName, BITMAP* pBitmap);
// The rows into Buffer, top row first; Buffer must hold Width * Height bytes
// as LoadBMPInfo gave them for the same file.
std::uint8_t LoadBMPData(const char* pFileName, BITMAP* pBitmap);
