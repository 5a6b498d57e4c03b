// Sprite images and the routines that draw into the drawing target.
//
// A sprite image is its width and height as 16-bit numbers, each high byte
// first, then width * height palette indices row by row from the top: 4 bytes
// of header and no padding, byte for byte the same in memory and in files.
#pragma once

#include <cstdint>

constexpr int kSpriteHeader = 4;

// Draw operations of PutSprite and PutPixel; any other value draws nothing.
constexpr int kOpCopy = 0;
constexpr int kOpXor = 1;
constexpr int kOpAnd = 2;
constexpr int kOpOr = 3;

// The key that draws every pixel. Any other key leaves out the pixels whose
// byte, read as signed, equals it: -1 leaves out 255, 128..254 leave out none.
constexpr int kNoKey = 255;

// The pixel that the read-modify-write operations are changing.
extern std::int8_t* tmp;

void PutSprite(int x, int y, const std::int8_t* sprite, int operation, int key);
// Copies columns x..x+w and rows y..y+h behind the header 0, w+1, 0, h: drawn
// back in place it restores all but the last row copied. The buffer takes
// 4 + (w + 1) * (h + 1) bytes.
void GetSprite(int x, int y, std::uint8_t w, std::uint8_t h, std::int8_t* buffer);
void PutPixel(int x, int y, std::int8_t colour, int operation);
std::int8_t GetPixel(int x, int y);
// Inclusive corners; the colour's low byte is drawn.
void DrawFillBox(int x1, int y1, int x2, int y2, int colour);
void DrawBox(int x1, int y1, int x2, int y2, int colour);
