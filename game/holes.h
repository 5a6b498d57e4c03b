// Digging holes into bricks and their refilling on the timer tick.
#pragma once

#include <cstdint>

constexpr std::uint16_t kHoleOpenTicks = 200;
constexpr std::uint16_t kStageTicks = 5;

// Step 10 of a pass: digs diagonally below on the side the player faces.
void DigRule();
std::uint16_t AssFind();
// One tick of refilling, for every active entry.
void AssCheck();
