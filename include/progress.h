// The progress display both tools keep while they write: its state, shared
// in form by PIXCARVE (pairs of stars, in tenths) and BYTEWEAVE (a
// percentage), and the byte numbers at which what it shows changes.
#pragma once

#include <cstdint>

namespace progress {

extern std::uint16_t procent;      // the value last computed
extern std::uint16_t tmp_procent;  // the value last shown; initially 0
extern std::uint8_t curs_x;        // where the display stands on the text screen
extern std::uint8_t curs_y;

// All four back to 0, for a new run.
void Reset();

// What byte number x of a body of `total` bytes shows.
using ValueFn = std::uint16_t (*)(std::uint64_t x, std::uint64_t total);

// The first byte number after `done`, up to `total`, whose value is not
// `shown`; total + 1 when there is none. A value never falls as x grows,
// so a bisection finds the edge: the bytes before it show nothing new and
// can be written as one block.
std::uint64_t NextChange(std::uint64_t done, std::uint64_t total, std::uint16_t shown, ValueFn value);

}  // namespace progress
