// BIOS and DOS services as software interrupts, with the registers they take.
#pragma once

#include <cstdint>

#include "regs.h"

namespace pc {

// Software interrupts:
//   10h video: 00h set mode, 02h set cursor, 03h read cursor, 0Eh teletype, 0Fh mode
//   16h keyboard: 00h read a keystroke (waits; Enter when no key can come),
//       01h is one ready (ZF clear when so)
//   1Ah clock: 00h ticks since midnight in CX:DX
//   21h DOS: 2Ah date (CX year, DH month, DL day), 2Ch time (CH h, CL m, DH s, DL 1/100 s)
//   33h mouse driver: 00h, 01h, 02h, 03h, 04h, 09h, 0Bh
void int86(std::uint8_t intno, Regs& regs);

// The BIOS video state.
std::uint8_t bios_video_mode();
std::uint8_t cursor_column();
std::uint8_t cursor_row();

// Text output at the cursor in one attribute, as the console writes it: CR,
// LF, BS and BEL are controls, the screen scrolls at the bottom. Each call is
// one piece of text for the trace.
void write_text(const char* text, std::uint8_t attribute);

// The time of day the machine starts at: the host's local time in a window, a
// fixed moment headless so that runs repeat (12:00:00 on 14 March 1997).
void set_time_of_day(int year, int month, int day, int hour, int minute, int second);
// Seconds since 1 January 1970 by the machine's clock, as the C library's
// time(); a point of contact, as a call of the DOS clock is.
std::int64_t dos_time();
// The same without the contact, for the machine itself (a recording's start).
std::int64_t bios_clock_seconds();

void bios_reset();

}  // namespace pc
