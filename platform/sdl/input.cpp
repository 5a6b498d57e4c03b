#include "platform/sdl/input.h"

#include <optional>

#include "platform/machine.h"
#include "platform/settings.h"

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

namespace {

Hotkey hotkey_of(KeyAction action) {
  switch (action) {
    case KeyAction::Pause: return Hotkey::Pause;
    case KeyAction::Screenshot: return Hotkey::Screenshot;
    case KeyAction::Mute: return Hotkey::Mute;
    case KeyAction::Fullscreen: return Hotkey::Fullscreen;
    case KeyAction::FastForward: return Hotkey::FastForward;
    case KeyAction::Rewind: return Hotkey::Rewind;
    case KeyAction::Video: return Hotkey::Video;
    default: return Hotkey::None;
  }
}

}  // namespace

Hotkey Input::key_event(const SDL_KeyboardEvent& key, bool paused) {
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool first = pressed && key.repeat == 0;
  // SDL's scancodes are the keys' USB HID usages, as the key settings name them.
  const auto usage = static_cast<std::uint16_t>(key.keysym.scancode);
  if (usage >= window_held_.size()) return Hotkey::None;
  // A key the window took: its repeats and its going up are the window's
  // too (the Enter of Alt+Enter), and fast-forward lasts while it is held.
  if (const Hotkey held = window_held_[usage]; held != Hotkey::None) {
    if (pressed) return Hotkey::None;
    window_held_[usage] = Hotkey::None;
    return held == Hotkey::FastForward ? Hotkey::FastForwardEnd : Hotkey::None;
  }
  std::uint8_t modifiers = 0;
  if (key.keysym.mod & KMOD_CTRL) modifiers |= kHostCtrl;
  if (key.keysym.mod & KMOD_ALT) modifiers |= kHostAlt;
  if (key.keysym.mod & KMOD_SHIFT) modifiers |= kHostShift;
  // Only a key's first going down makes it the window's: the repeats of a
  // game key held as a modifier went down after it are still the game's,
  // or its going up would never reach the game.
  if (const auto action = bound_action(settings(), usage, modifiers); first && action && !is_game_key(*action)) {
    window_held_[usage] = hotkey_of(*action);
    return window_held_[usage];
  }
  if (paused) return Hotkey::None;
  // A game's key gives the PC key it stands for; a key bound to nothing the
  // PC key at its place. A held key repeats its make code as the host repeats it.
  const auto bound = bound_action(settings(), usage, 0);
  if (bound && !is_game_key(*bound)) return Hotkey::None;
  const auto pc = bound ? std::optional<PcKey>(game_key(*bound)) : key_by_usage(usage);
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
