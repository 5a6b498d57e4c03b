#include "bios.h"

#include <cmath>
#include <cstring>
#include <string>

#include "bios_keyboard.h"
#include "mouse.h"
#include "pic.h"
#include "ports.h"
#include "timeline.h"
#include "trace.h"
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
  // Entries 16 to 31: an even grey ramp, where the BIOS puts its greys for
  // mode 13h (the rest stays as it was: the programs load their own).
  for (int i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 63 / 15);
    for (int c = 0; c < 3; ++c) dac_write_data(grey);
  }
}

// ---- the clock: the BIOS counts IRQ 0 at 0040:006C ----

// 1193182 / 65536 = 18.2065 ticks a second; a day is 0x1800B0 of them.
constexpr std::uint32_t kTicksPerDay = 0x1800B0;
std::uint32_t g_ticks = 0;
std::int64_t g_day = 0;  // days since 1 January 1970

std::int64_t days_from_civil(int year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = static_cast<unsigned>((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

double seconds_of_day() { return g_ticks * 65536.0 / 1193182.0; }

void bios_timer_handler() {
  if (++g_ticks >= kTicksPerDay) {
    g_ticks = 0;
    ++g_day;
  }
  outp(0x20, 0x20);
}

void dos_service(Regs& regs) {
  switch (regs.ah()) {
    case 0x2A: {
      int year = 0, month = 0, day = 0;
      civil_from_days(g_day, year, month, day);
      regs.cx = static_cast<std::uint16_t>(year);
      regs.dx = static_cast<std::uint16_t>(month << 8 | day);
      break;
    }
    case 0x2C: {
      const auto hundredths = static_cast<std::int64_t>(seconds_of_day() * 100);
      const auto seconds = hundredths / 100;
      regs.cx = static_cast<std::uint16_t>((seconds / 3600) << 8 | (seconds / 60 % 60));
      regs.dx = static_cast<std::uint16_t>((seconds % 60) << 8 | (hundredths % 100));
      break;
    }
    default: break;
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
  } else if (g_row < 0xFF) {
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
  // A cursor set off the page writes nowhere (its column still counts on).
  if (g_row < kTextRows && g_column < kTextColumns) {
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

void video_service(Regs& regs) {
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

void int86(std::uint8_t intno, Regs& regs) {
  contact();
  activity();
  switch (intno) {
    case 0x10: video_service(regs); break;
    case 0x16: bios_keyboard_service(regs); break;
    case 0x1A:
      if (regs.ah() == 0) {
        regs.cx = static_cast<std::uint16_t>(g_ticks >> 16);
        regs.dx = static_cast<std::uint16_t>(g_ticks);
      }
      break;
    case 0x21: dos_service(regs); break;
    case 0x33: mouse_interrupt(regs); break;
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

void set_time_of_day(int year, int month, int day, int hour, int minute, int second) {
  g_day = days_from_civil(year, month, day);
  // The first tick at or after the moment, so that the clock reads that second.
  g_ticks = static_cast<std::uint32_t>(std::ceil((hour * 3600 + minute * 60 + second) * 1193182.0 / 65536.0));
}

std::int64_t bios_clock_seconds() { return g_day * 86400 + static_cast<std::int64_t>(seconds_of_day()); }

std::int64_t dos_time() {
  contact();
  return bios_clock_seconds();
}

void bios_reset() {
  set_time_of_day(1997, 3, 14, 12, 0, 0);
  setvect(8, bios_timer_handler);
  g_mode = 0x03;
  g_column = 0;
  g_row = 0;
  clear_text();
}

}  // namespace pc
