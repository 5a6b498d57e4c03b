#include "mouse.h"

#include <algorithm>
#include <array>

#include "regs.h"

namespace pc {
namespace {

// The driver's ranges: twice the width in mode 13h, 8 units a
// character cell in text mode; both come to 640 x 200.
constexpr int kMaxX = 639;
constexpr int kMaxY = 199;
// Default sensitivity: 8 mickeys per 8 units across, 16 per 8 down.
constexpr int kMickeysPerUnitX = 1;
constexpr int kMickeysPerUnitY = 2;

struct Driver {
  int x = 320;
  int y = 100;
  std::uint8_t buttons = 0;
  int shown = -1;  // the cursor shows while this is 0
  int mickeys_x = 0;
  int mickeys_y = 0;
  std::uint16_t hot_x = 0;
  std::uint16_t hot_y = 0;
  std::array<std::uint16_t, 32> masks{};
};
Driver g_driver;

}  // namespace

void mouse_interrupt(Regs& regs) {
  switch (regs.ax) {
    case 0x0000: {  // reset and detect
      const std::uint8_t buttons = g_driver.buttons;
      g_driver = Driver{};
      g_driver.buttons = buttons;
      regs.ax = 0xFFFF;
      regs.bx = 2;
      break;
    }
    case 0x0001: g_driver.shown = std::min(g_driver.shown + 1, 0); break;
    case 0x0002: --g_driver.shown; break;
    case 0x0003:
      regs.bx = g_driver.buttons;
      regs.cx = static_cast<std::uint16_t>(g_driver.x);
      regs.dx = static_cast<std::uint16_t>(g_driver.y);
      break;
    case 0x0004:
      g_driver.x = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.cx)), 0, kMaxX);
      g_driver.y = std::clamp(static_cast<int>(static_cast<std::int16_t>(regs.dx)), 0, kMaxY);
      break;
    case 0x0009:
      g_driver.hot_x = regs.bx;
      g_driver.hot_y = regs.cx;
      if (regs.buffer) {
        for (std::size_t i = 0; i < g_driver.masks.size(); ++i) {
          g_driver.masks[i] = static_cast<std::uint16_t>(regs.buffer[2 * i] | regs.buffer[2 * i + 1] << 8);
        }
      }
      break;
    case 0x000B:
      regs.cx = static_cast<std::uint16_t>(static_cast<std::int16_t>(g_driver.mickeys_x));
      regs.dx = static_cast<std::uint16_t>(static_cast<std::int16_t>(g_driver.mickeys_y));
      g_driver.mickeys_x = 0;
      g_driver.mickeys_y = 0;
      break;
    default: break;
  }
}

void mouse_host(int x, int y, std::uint8_t buttons) {
  x = std::clamp(x, 0, kMaxX);
  y = std::clamp(y, 0, kMaxY);
  g_driver.mickeys_x += (x - g_driver.x) * kMickeysPerUnitX;
  g_driver.mickeys_y += (y - g_driver.y) * kMickeysPerUnitY;
  g_driver.x = x;
  g_driver.y = y;
  g_driver.buttons = buttons & 7;
}

bool mouse_cursor_visible() { return g_driver.shown == 0; }
int mouse_x() { return g_driver.x; }
int mouse_y() { return g_driver.y; }
int mouse_hot_x() { return g_driver.hot_x; }
int mouse_hot_y() { return g_driver.hot_y; }

void mouse_reset() { g_driver = Driver{}; }

}  // namespace pc
