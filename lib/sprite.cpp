#include "sprite.h"

#include <array>
#include <cstring>

#include "screen.h"
#include "platform/program_image.h"

std::int8_t* tmp = nullptr;

namespace {
// As loaded: a program started again (a rewind) finds them so.
const pc::AsLoaded kLoaded{tmp};
}  // namespace

namespace {

// The drawing target holds 64000 bytes; a pixel whose offset lies past them
// is left alone and reads as 0, so that a stray position never reaches
// memory that is not the frame.
void WriteAt(std::uint16_t offset, std::int8_t value) {
  if (offset < kFrameBytes) libVirScreen[offset] = value;
}

std::int8_t ReadAt(std::uint16_t offset) { return offset < kFrameBytes ? libVirScreen[offset] : 0; }

// Positions only matter modulo 65536 in xy; wide counters keep the loops
// from overflowing at the ends of int.
std::uint16_t At(std::int64_t c, std::int64_t r) {
  return xy(static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r));
}

std::uint8_t LowByte(int value) { return static_cast<std::uint8_t>(value); }

enum class Op { Copy, Xor, And, Or };

template <Op op>
void Apply(std::int8_t* pixel, std::int8_t s) {
  if constexpr (op == Op::Copy) {
    *pixel = s;
  } else {
    tmp = pixel;
    if constexpr (op == Op::Xor) *tmp = static_cast<std::int8_t>(*tmp ^ s);
    if constexpr (op == Op::And) *tmp = static_cast<std::int8_t>(*tmp & s);
    if constexpr (op == Op::Or) *tmp = static_cast<std::int8_t>(*tmp | s);
  }
}

template <Op op, bool keyed>
void DrawPixel(std::int8_t* pixel, std::int8_t p, int key) {
  if constexpr (keyed) {
    if (p == key) return;
  }
  Apply<op>(pixel, p);
}

// One loop per operation and key use, so that nothing is decided per pixel.
template <Op op, bool keyed>
void DrawSprite(std::uint16_t x, std::uint16_t y, std::uint32_t cols, std::uint32_t rows,
                const std::int8_t* sprite, int key) {
  std::int8_t* const target = libVirScreen;
  std::uint16_t i = kSpriteHeader;  // the 16-bit pixel index of a 64 KiB image
  for (std::uint32_t row = 0; row < rows; ++row) {
    // Column x + col lies at start + col modulo 65536, as xy gives it.
    const std::uint16_t start = xy(x, static_cast<std::uint16_t>(y + row));
    if (std::uint32_t{start} + cols <= kFrameBytes && std::uint32_t{i} + cols <= 0x10000) {
      // The whole row inside the frame: no offset can wrap or fall outside.
      std::int8_t* const out = target + start;
      const std::int8_t* const in = sprite + i;
      if constexpr (op == Op::Copy && !keyed) {
        std::memmove(out, in, cols);
      } else {
        for (std::uint32_t col = 0; col < cols; ++col) DrawPixel<op, keyed>(out + col, in[col], key);
      }
      i = static_cast<std::uint16_t>(i + cols);
    } else {
      for (std::uint32_t col = 0; col < cols; ++col, ++i) {
        const auto offset = static_cast<std::uint16_t>(start + col);
        if (offset < kFrameBytes) DrawPixel<op, keyed>(target + offset, sprite[i], key);
      }
    }
  }
}

using SpriteLoop = void (*)(std::uint16_t, std::uint16_t, std::uint32_t, std::uint32_t,
                            const std::int8_t*, int);
constexpr std::array<std::array<SpriteLoop, 2>, 4> kSpriteLoops = {{
    {DrawSprite<Op::Copy, false>, DrawSprite<Op::Copy, true>},
    {DrawSprite<Op::Xor, false>, DrawSprite<Op::Xor, true>},
    {DrawSprite<Op::And, false>, DrawSprite<Op::And, true>},
    {DrawSprite<Op::Or, false>, DrawSprite<Op::Or, true>},
}};

// Positions run in 16 bits from the first to the last: a span whose end
// wraps past 65535 comes before its start and covers nothing.
std::uint32_t SpanLength(std::uint16_t first, std::uint16_t size) {
  const auto last = static_cast<std::uint16_t>(first + size - 1);
  return last >= first ? std::uint32_t{last} - first + 1 : 0;
}

}  // namespace

void PutSprite(int x, int y, const std::int8_t* sprite, int operation, int key) {
  const auto width = static_cast<std::uint16_t>(LowByte(sprite[0]) << 8 | LowByte(sprite[1]));
  const auto height = static_cast<std::uint16_t>(LowByte(sprite[2]) << 8 | LowByte(sprite[3]));
  if (static_cast<unsigned>(operation) > 3u) return;
  // No image has an empty side; drawing one would run 65536 positions.
  if (width == 0 || height == 0) return;
  const auto x0 = static_cast<std::uint16_t>(x);
  const auto y0 = static_cast<std::uint16_t>(y);
  kSpriteLoops[static_cast<unsigned>(operation)][key != kNoKey](
      x0, y0, SpanLength(x0, width), SpanLength(y0, height), sprite, key);
}

void GetSprite(int x, int y, std::uint8_t w, std::uint8_t h, std::int8_t* buffer) {
  // The height byte is the last row's offset, not the count of rows.
  buffer[0] = 0;
  buffer[1] = static_cast<std::int8_t>(w + 1);
  buffer[2] = 0;
  buffer[3] = static_cast<std::int8_t>(h);
  std::int8_t* out = buffer + kSpriteHeader;
  const std::uint32_t cols = std::uint32_t{w} + 1;
  for (std::int64_t r = y; r <= std::int64_t{y} + h; ++r) {
    // Column x + k lies at start + k modulo 65536, as xy gives it.
    const std::uint16_t start = At(x, r);
    if (std::uint32_t{start} + cols <= kFrameBytes) {
      std::memcpy(out, libVirScreen + start, cols);
      out += cols;
    } else {
      for (std::uint32_t k = 0; k < cols; ++k) *out++ = ReadAt(static_cast<std::uint16_t>(start + k));
    }
  }
}

void PutPixel(int x, int y, std::int8_t colour, int operation) {
  const std::uint16_t offset = xy(x, y);
  if (offset >= kFrameBytes) return;
  std::int8_t* const pixel = libVirScreen + offset;
  switch (operation) {
    case kOpCopy: Apply<Op::Copy>(pixel, colour); break;
    case kOpXor: Apply<Op::Xor>(pixel, colour); break;
    case kOpAnd: Apply<Op::And>(pixel, colour); break;
    case kOpOr: Apply<Op::Or>(pixel, colour); break;
    default: break;  // nothing is drawn
  }
}

std::int8_t GetPixel(int x, int y) { return ReadAt(xy(x, y)); }

void DrawFillBox(int x1, int y1, int x2, int y2, int colour) {
  const auto value = static_cast<std::int8_t>(colour);
  for (std::int64_t r = y1; r <= y2; ++r) {
    for (std::int64_t c = x1; c <= x2; ++c) WriteAt(At(c, r), value);
  }
}

void DrawBox(int x1, int y1, int x2, int y2, int colour) {
  const auto value = static_cast<std::int8_t>(colour);
  for (std::int64_t c = x1; c <= x2; ++c) WriteAt(At(c, y1), value);
  for (std::int64_t c = x1; c <= x2; ++c) WriteAt(At(c, y2), value);
  for (std::int64_t r = y1; r <= y2; ++r) {
    WriteAt(At(x1, r), value);
    WriteAt(At(x2, r), value);
  }
}
