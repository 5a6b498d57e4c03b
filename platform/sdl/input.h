// The keyboard and the mouse as the program gets them, and the keys that
// are the window's own and never the program's.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/keys.h"
#include "platform/sdl/placement.h"

namespace pc {

// The PC keys held down, and by what: the program sees a key held while any
// source holds it.
class HeldKeys {
 public:
  static constexpr std::uint8_t kByKeyboard = 1;
  static constexpr std::uint8_t kByPad = 2;

  void press(PcKey key, std::uint8_t source);
  void release(PcKey key, std::uint8_t source);
  // All of them up at once, as a pause begins.
  void release_all();

 private:
  // Per PC key (code, plus 0x80 when extended): the sources holding it.
  std::array<std::uint8_t, 256> held_{};
};

// What a key of the window's own asks for.
enum class Hotkey { None, Fullscreen, Mute, Pause, Screenshot, FastForward, FastForwardEnd, Rewind, Video };

class Input {
 public:
  // The keys the program holds down, which the gamepads press too.
  HeldKeys& held() { return held_; }

  // A key went down or up: the window's own keys (the key settings;
  // Alt+Enter, Ctrl+M, Ctrl+V, Pause and Print Screen unless set otherwise)
  // come back (as first pressed) for the window to act on, fast-forward
  // (Ctrl+F) as held and let go; any other key goes to the program, as the
  // game's key it is bound to or as itself, unless the machine is held still.
  Hotkey key_event(const SDL_KeyboardEvent& key, bool paused);
  // The mouse as it is now, to the program: the window's point over the
  // picture shown at `shown` in an output of `output` pixels.
  void mouse_event(SDL_Window* window, Rect shown, Size output);

 private:
  HeldKeys held_;
  // Per host key held down as one of the window's: what it asked for.
  std::array<Hotkey, SDL_NUM_SCANCODES> window_held_{};
};

}  // namespace pc
