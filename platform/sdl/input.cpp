#include "platform/sdl/input.h"

#include <optional>

#include "platform/machine.h"

namespace pc {
namespace {

std::size_t held_index(PcKey key) { return key.code | (key.extended ? 0x80u : 0u); }

}  // namespace

void HeldKeys::press(PcKey key, std::uint8_t source) {
  std::uint8_t& by = held_[held_index(key)];
  const bool down = by != 0;
  by |= source;
  // The keyboard's repeats go through; a second source adds nothing.
  if (!down || source == kByKeyboard) host_key(key, true);
}

void HeldKeys::release(PcKey key, std::uint8_t source) {
  std::uint8_t& by = held_[held_index(key)];
  if ((by & source) == 0) return;  // went up already (a pause), or never went down here
  by = static_cast<std::uint8_t>(by & ~source);
  if (by == 0) host_key(key, false);
}

void HeldKeys::release_all() {
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (held_[i] == 0) continue;
    held_[i] = 0;
    host_key(PcKey{static_cast<std::uint8_t>(i & 0x7F), (i & 0x80) != 0}, false);
  }
}

Hotkey Input::key_event(const SDL_KeyboardEvent& key, bool paused) {
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool first = pressed && key.repeat == 0;
  const SDL_Scancode code = key.keysym.scancode;
  // Alt+Enter, Ctrl+M and Ctrl+V: the key's going up is the window's too.
  const auto combination = [&](SDL_Scancode with, Uint16 modifiers, bool& swallow,
                               Hotkey hotkey) -> std::optional<Hotkey> {
    if (code != with) return std::nullopt;
    if (pressed && (key.keysym.mod & modifiers) != 0) {
      swallow = true;
      return first ? hotkey : Hotkey::None;
    }
    if (!pressed && swallow) {
      swallow = false;
      return Hotkey::None;
    }
    return std::nullopt;
  };
  if (const auto hotkey = combination(SDL_SCANCODE_RETURN, KMOD_ALT, swallow_enter_, Hotkey::Fullscreen)) {
    return *hotkey;
  }
  if (const auto hotkey = combination(SDL_SCANCODE_M, KMOD_CTRL, swallow_m_, Hotkey::Mute)) return *hotkey;
  if (const auto hotkey = combination(SDL_SCANCODE_V, KMOD_CTRL, swallow_v_, Hotkey::Video)) return *hotkey;
  if (code == SDL_SCANCODE_F && (holding_f_ || (pressed && (key.keysym.mod & KMOD_CTRL) != 0))) {
    holding_f_ = pressed;
    if (!pressed) return Hotkey::FastForwardEnd;
    return first ? Hotkey::FastForward : Hotkey::None;
  }
  if (code == SDL_SCANCODE_PAUSE) return first ? Hotkey::Pause : Hotkey::None;
  if (code == SDL_SCANCODE_PRINTSCREEN) return first ? Hotkey::Screenshot : Hotkey::None;
  if (paused) return Hotkey::None;
  // A held key repeats its make code as the host repeats it.
  // SDL's scancodes are the keys' USB HID usages.
  const auto pc = key_by_usage(static_cast<std::uint16_t>(code));
  if (!pc) return Hotkey::None;
  if (pressed) {
    held_.press(*pc, HeldKeys::kByKeyboard);
  } else {
    held_.release(*pc, HeldKeys::kByKeyboard);
  }
  return Hotkey::None;
}

void Input::mouse_event(SDL_Window* window, Rect shown, Size output) {
  int x = 0, y = 0;
  const Uint32 buttons = SDL_GetMouseState(&x, &y);
  Size size;
  SDL_GetWindowSize(window, &size.width, &size.height);
  const auto at = driver_point(Point{x, y}, size, output, shown);
  if (!at) return;
  std::uint8_t bits = 0;
  if (buttons & SDL_BUTTON_LMASK) bits |= 1;
  if (buttons & SDL_BUTTON_RMASK) bits |= 2;
  if (buttons & SDL_BUTTON_MMASK) bits |= 4;
  host_mouse(at->x, at->y, bits);
}

}  // namespace pc
