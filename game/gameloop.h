// One attempt at a level: the passes of the loop and the player's movement.
#pragma once

// false when Esc ended the game, true when the attempt ended (death or
// completion: ManDeath tells which).
bool GameLoop();

// Whether the player's resting sprite stands where he is held (for tests).
bool Settled();
