// The gamepads: each types the keys it stands for, the D-pad and the left
// stick the arrows, the south button Space, Start Enter and Back Esc.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/sdl/handles.h"
#include "platform/sdl/input.h"

namespace pc {

class Gamepads {
 public:
  explicit Gamepads(HeldKeys& held);
  // Reads the pads in use; without one, looks for one plugged in a few
  // times a second.
  void update();
  // A controller event of SDL's (plugged in, pulled out, a button, an
  // axis); the program gets none of it while the machine is held still.
  void handle(const SDL_Event& event, bool paused);
  // Forgets what the pads hold, as a pause begins: a button or stick still
  // held after it counts once it moves again.
  void forget_held();
  // The right shoulder button is held: fast-forward, the window's own.
  bool fast_forward_held() const;

 private:
  enum PadKey { kLeft, kRight, kUp, kDown, kSpace, kEnter, kEsc, kPadKeys };
  // An open controller and what it holds down of the pad's keys.
  struct Pad {
    ControllerPtr controller;
    SDL_JoystickID id = -1;
    std::uint8_t buttons = 0;  // the D-pad and the three buttons
    std::uint8_t stick = 0;    // the left stick's directions
    bool fast = false;         // the right shoulder, pressed since the last pause
  };
  static std::uint8_t bit(PadKey key) { return static_cast<std::uint8_t>(1u << key); }
  static void stick_axis(std::uint8_t& bits, int value, PadKey negative, PadKey positive);
  Pad* pad(SDL_JoystickID id);
  void added(int device_index);
  void removed(SDL_JoystickID id, bool paused);
  void changed();

  HeldKeys& held_;
  std::array<PcKey, kPadKeys> keys_{};
  std::vector<Pad> pads_;
  std::uint8_t pads_held_ = 0;  // the pads' keys the program holds
  Nanos looked_at_ = -kSecond;  // when SDL last looked for gamepads plugged in
};

}  // namespace pc
