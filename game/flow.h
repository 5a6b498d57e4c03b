// The game from start to end: the start-up screen, the title and credits
// screens, the three levels, and the shut-down.
#pragma once

#include <cstdint>

// The pictures read at start-up, as sprite images.
extern std::int8_t* SLDFON;    // SLD.DAT, the title background, 320 x 200
extern std::int8_t* CREDITS;   // SLD1.DAT, the credits picture, 294 x 200
extern std::int8_t* GAMENAME;  // SLD2.DAT, the title's name picture, 309 x 129

constexpr std::uint32_t kSldfonBytes = 64004;
constexpr std::uint32_t kCreditsBytes = 58804;
constexpr std::uint32_t kGamenameBytes = 39865;

// true when the game is ready; false after a failure it has reported on the
// text screen.
bool InitGame();
// Undoes the start-up; also after a failed one.
void UnInitGame();
