// The run-time library's services beyond the standard library, as the DOS
// compiler's library gave them: the pause, the speaker, text in colours on
// the text screen, keys without echo, the far heap, the clock and rand().
#pragma once

#include <cstddef>
#include <cstdint>

namespace rtl {

// Pauses n milliseconds, timed on channel 0's count as if the timer ran at
// the system's divisor of 65536 (see rtl.cpp: a faster timer shortens it).
void delay(unsigned ms);

// The speaker on at hz (nothing for 18 Hz or less), and off.
void sound(unsigned hz);
void nosound();

// Text on the text screen in the current attribute (initially 0x07), as the
// console routines write it: '\n' only moves down a line.
void textattr(std::uint8_t attribute);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text through the standard output stream to the console, in light grey: the
// stream's text mode turns each '\n' into a carriage return and line feed.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reads a key without echo: its character, or 0 and then the scan code for a
// key without one (through int 16h, which reads Enter when no key can come).
int getch();

// The far heap: bytes still free, allocate, free.
std::uint32_t farcoreleft();
void* farmalloc(std::uint32_t bytes);
void farfree(void* block);

// The time of day and the seconds since 1970 by the system clock.
void gettime(int& hour, int& minute, int& second, int& hundredths);
std::int64_t time();

// The classic generator: 32-bit linear congruential, 15-bit results.
void srand(unsigned seed);
int rand();

// Restores the run-time state of a freshly started program (for tests).
void rtl_reset();

}  // namespace rtl
