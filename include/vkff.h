// The BMP reader: uncompressed 256-colour pictures with an information
// header of 40 bytes or more. Each routine opens the file once and reads it
// through that one descriptor: the start of the file, headers and colour
// table with it, in one read, and the rows in one more where they lie
// beyond it. LoadBMP takes all of a picture from that one reading, so that
// a file replaced while it is read still gives one picture, whole.
#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "palette.h"

// Result codes.
constexpr std::uint8_t kBmpOk = 0;
constexpr std::uint8_t kBmpCannotOpen = 1;
constexpr std::uint8_t kBmpReadError = 2;    // a failed read, or not "BM"
constexpr std::uint8_t kBmpUnsupported = 3;  // not a kind this reader takes
constexpr std::uint8_t kBmpNoRoom = 4;       // no pixels, or more than the caller takes

// The widest stored row: 999 pixels padded to a multiple of 4.
constexpr std::uint32_t kMaxLineBytes = 1000;
// Rows are counted in a signed 16-bit counter.
constexpr std::uint32_t kMaxBmpHeight = 32767;

// The whole picture from one reading: the 256 colours of the table as 8-bit
// red, green, blue; Width and Height; and the rows, top row first, into
// `pixels`, sized from that same reading, with pBitmap->Buffer pointing
// there. The file's start is read into `pixels` itself, and the rows that
// lie in it are laid out there: a picture costs the memory of one copy. A picture of no pixels or of more than `max_pixels` is kBmpNoRoom,
// found before its rows are read. The checks come in the order of the three
// routines below, so each file gets the code they would give it.
std::uint8_t LoadBMP(const char* pFileName, RGBPAL* pRgbPal, BITMAP* pBitmap, std::vector<std::uint8_t>& pixels,
                     std::uint32_t max_pixels);

// Parts of a picture, each from a reading of its own: only for a file that
// does not change between the calls.
// The 256 colours of the table, as 8-bit red, green, blue.
std::uint8_t LoadBMPPal(const char* pFileName, RGBPAL* pRgbPal);
// Width and Height only.
std::uint8_t LoadBMPInfo(const char* pFileName, BITMAP* pBitmap);
// The rows into Buffer, top row first; Buffer must hold Width * Height bytes
// as LoadBMPInfo gave them for the same file.
std::uint8_t LoadBMPData(const char* pFileName, BITMAP* pBitmap);
