// BIOS and DOS services as software interrupts, with the registers they take.
#pragma once

#include <cstdint>

namespace pc {

struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(bx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(cx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(cx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(dx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(dx); }
};

// Software interrupt: 10h video (00h set mode, 02h set cursor, 03h read cursor,
// 0Eh teletype output); other services are added with their devices.
void int86(std::uint8_t intno, Regs& regs);

// The BIOS video state.
std::uint8_t bios_video_mode();
std::uint8_t cursor_column();
std::uint8_t cursor_row();

// Text output at the cursor in one attribute, as the console writes it: CR,
// LF, BS and BEL are controls, the screen scrolls at the bottom. Each call is
// one piece of text for the trace.
void write_text(const char* text, std::uint8_t attribute);

void bios_reset();

}  // namespace pc
