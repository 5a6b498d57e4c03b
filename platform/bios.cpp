#include "bios.h"

#include <cstring>
#include <string>

#include "machine.h"
#include "vga.h"

namespace pc {
namespace {

std::uint8_t g_mode = 0x03;  // the BIOS leaves the PC in colour text mode
std::uint8_t g_column = 0;
std::uint8_t g_row = 0;
std::uint8_t g_fill_attribute = 0x07;  // light grey on black

// The VGA BIOS's first 16 colours (the text colours in 6-bit DAC units).
constexpr std::array<std::uint8_t, 48> kDefaultColours = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};

void load_default_colours() {
  dac_write_index(0);
  for (std::uint8_t v : kDefaultColours) dac_write_data(v);
  // Entries 16 to 31: a grey ramp, as the BIOS sets for mode 13h.
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 63 / 15);
    for (int c = 0; c < 3; ++c) dac_write_data(grey);
  }
}

std::string mode_name(std::uint8_t mode) {
  static const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[mode >> 4] + digits[mode & 15];
}

void clear_text() {
  std::uint8_t* cells = text_memory();
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    cells[2 * i] = ' ';
    cells[2 * i + 1] = g_fill_attribute;
  }
}

void set_mode(std::uint8_t al) {
  const auto mode = static_cast<std::uint8_t>(al & 0x7F);
  const bool keep_memory = al & 0x80;
  trace("mode", mode_name(mode));
  if (mode != 0x03 && mode != 0x13) return;  // this adapter offers only these two
  g_mode = mode;
  g_column = 0;
  g_row = 0;
  load_default_colours();
  if (keep_memory) return;
  if (mode == 0x13) {
    std::memset(video_memory(), 0, 65536);
  } else {
    clear_text();
  }
}

void scroll_up() {
  std::uint8_t* cells = text_memory();
  std::memmove(cells, cells + kTextColumns * 2, (kTextRows - 1) * kTextColumns * 2);
  for (int c = 0; c < kTextColumns; ++c) {
    cells[((kTextRows - 1) * kTextColumns + c) * 2] = ' ';
    cells[((kTextRows - 1) * kTextColumns + c) * 2 + 1] = g_fill_attribute;
  }
}

void new_line() {
  if (g_row + 1 < kTextRows) {
    ++g_row;
  } else if (g_row == kTextRows - 1) {
    scroll_up();
  } else {
    ++g_row;  // the cursor was parked below the screen; it stays out of sight
  }
}

void put_char(std::uint8_t ch, std::uint8_t attribute, bool set_attribute) {
  switch (ch) {
    case '\r': g_column = 0; return;
    case '\n': new_line(); return;
    case '\b': if (g_column > 0) --g_column; return;
    case '\a': return;
    default: break;
  }
  if (g_row < kTextRows) {
    std::uint8_t* cell = text_memory() + (g_row * kTextColumns + g_column) * 2;
    cell[0] = ch;
    if (set_attribute) cell[1] = attribute;
  }
  if (++g_column == kTextColumns) {
    g_column = 0;
    new_line();
  }
}

std::string escaped(const char* text) {
  std::string out = "\"";
  static const char* digits = "0123456789abcdef";
  for (const char* p = text; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          out += "\\x";
          out += digits[c >> 4];
          out += digits[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

void int86(std::uint8_t intno, Regs& regs) {
  contact();
  activity();
  if (intno != 0x10) return;
  switch (regs.ah()) {
    case 0x00: set_mode(regs.al()); break;
    case 0x02:  // set cursor position (page 0 only)
      g_row = regs.dh();
      g_column = regs.dl();
      break;
    case 0x03:  // read cursor position and shape
      regs.dx = static_cast<std::uint16_t>(g_row << 8 | g_column);
      regs.cx = 0x0607;
      break;
    case 0x0E: {  // teletype output
      put_char(regs.al(), 0, false);
      const char text[2] = {static_cast<char>(regs.al()), 0};
      trace("text", escaped(text));
      break;
    }
    case 0x0F:  // current mode
      regs.ax = static_cast<std::uint16_t>((g_mode == 0x13 ? 40 : kTextColumns) << 8 | g_mode);
      regs.bx = 0;
      break;
    default: break;
  }
}

std::uint8_t bios_video_mode() { return g_mode; }
std::uint8_t cursor_column() { return g_column; }
std::uint8_t cursor_row() { return g_row; }

void write_text(const char* text, std::uint8_t attribute) {
  contact();
  activity();
  for (const char* p = text; *p; ++p) put_char(static_cast<std::uint8_t>(*p), attribute, true);
  trace("text", escaped(text));
}

void bios_reset() {
  g_mode = 0x03;
  g_column = 0;
  g_row = 0;
  clear_text();
}

}  // namespace pc
