// Bitmap blits into the drawing target (libVirScreen), at a BMPOUTINFO
// position. The plain ones do not clip: a row wider than the space to the
// right goes on at the start of the next frame row. The Bounds ones test
// every pixel against the 320 x 200 frame. A bitmap with no rows or no
// columns draws nothing.
#pragma once

#include <cstdint>

#include "bitmap.h"

// 8-bit bitmaps; the C_ ones leave out the pixels of value 0.
void VgaBitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo);
void VgaC_Bitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo);
void VgaBitmapBounds(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo);
void VgaC_BitmapBounds(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo);

// One-bit bitmaps: a set bit makes the frame byte bColor, or combines the
// two; a clear bit leaves it.
void MonoBitmap(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor);
void MonoBitmapOr(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor);
void MonoBitmapXor(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor);
void MonoBitmapAnd(const BITMAP* pBitmap, const BMPOUTINFO* pBmpOutInfo, std::uint8_t bColor);
