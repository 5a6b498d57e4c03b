// The game's own keyboard handler: a key-state bit per key code and a ring of
// the last 16 key codes pressed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

// Key code of every scan code 0..127.
extern const std::array<std::uint8_t, 128> libKeyMsg;
// Bit k mod 8 of the low byte of entry k div 8: key code k is held down.
extern std::array<std::uint16_t, 32> libBufferKeyboard;
extern std::array<std::uint8_t, 16> libBufferChars;
extern std::uint8_t libCharsCounter1;  // write counter, advanced by the handler
extern std::uint8_t libCharsCounter2;  // read counter, advanced by GetChar
extern std::uint8_t libKeyboard;       // 1 while the handler is installed
extern pc::Isr libFunKbOldInter;       // vector 9 as it was before

void VornikKeyboard();
void DosKeyboard();
// 1 while the key with this key code is held down, else 0.
std::uint8_t GetKey(std::uint8_t code);
// The oldest unread key code of the ring; with an empty ring 0, or with wait
// set it waits for the next key.
std::uint8_t GetChar(std::uint8_t wait);
void ResetKeyChars();

// The handler of IRQ 1 itself.
void libKeyboardInterrupt();
