// One attempt at a level: the passes of the loop and the player's movement.
#pragma once

#include <array>
#include <cstdint>

// The three notes of the opening exit, in hertz.
extern const std::array<std::uint16_t, 3> kExitNotes;

// false when Esc ended the game, true when the attempt ended (death or
// completion: ManDeath tells which).
bool GameLoop();

void MovePersonLR(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step);
void MovePersonUD(int px, int py, const std::int8_t* f1, const std::int8_t* f2, const std::int8_t* f3,
                  std::int8_t* back, std::int8_t step);
void PutRandomPerson(int px, int py, std::uint16_t n, const std::int8_t* f1, const std::int8_t* f2,
                     const std::int8_t* f3, std::int8_t* back);
void Padenie();

// Whether the player's resting sprite stands where he is held (for tests).
bool Settled();
