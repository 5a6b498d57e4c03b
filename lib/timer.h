// The game timer: channel 0 of the interval timer sped up by a whole factor,
// one registered function called on every tick, the system's handler kept at
// its own rate.
#pragma once

#include <cstdint>

#include "platform/pc.h"

using TimerFunc = void (*)();

extern std::uint8_t libTimer;       // 1 while the game timer is installed
extern std::uint16_t libCounter;    // ticks since the last GamesTimer
extern std::uint16_t libTimerFreq;  // ticks per call of the system's handler
extern std::uint8_t libTimerFunc;   // 1 while the registered function runs
extern TimerFunc libfnTimer;        // the registered function, or none
extern pc::Isr libFunTmOldInter;    // vector 8 as it was before

// Programs channel 0: mode 3, the divisor low byte then high byte.
void SetTimer(std::uint16_t divisor);
// Installs the timer at about `rate` ticks a second (or changes its rate);
// forgets any registered function.
void GamesTimer(std::uint16_t rate);
void SetTimerFunc(TimerFunc fn);
void DosTimer();
std::uint16_t GetTimerCounter();

// The handler of IRQ 0 itself.
void libTimerInterrupt();
