// The timer tick and the two sound effects it plays on the speaker.
#pragma once

#include <array>
#include <cstdint>

extern std::uint8_t DigSound;
extern std::uint8_t LoopPlayDigSound;
extern const std::array<std::uint16_t, 3> DigMuz;
extern std::uint8_t GoldSound;
extern std::uint8_t SoundSwitch;

constexpr unsigned kGoldTone = 1000;  // Hz

// Registered with the game timer: runs on every tick, inside the interrupt.
void TIMER_LOOP();
void DigSoundOn();
void GoldSoundOn();
void PlayDigSound();
