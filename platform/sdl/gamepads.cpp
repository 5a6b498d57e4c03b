#include "platform/sdl/gamepads.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/timeline.h"

namespace pc {
namespace {

// The stick stands for an arrow once it is pushed half its travel, and lets
// go only below a third: in between it keeps what it was, so a stick held
// near the edge does not chatter.
constexpr int kStickPress = 16384;
constexpr int kStickRelease = 10923;

// How often SDL looks for a gamepad plugged in while none is.
constexpr Nanos kLookInterval = 100 * kMillisecond;

}  // namespace

Gamepads::Gamepads(HeldKeys& held) : held_(held) {
  constexpr const char* kNames[kPadKeys] = {"left", "right", "up", "down", "space", "enter", "esc"};
  for (int key = 0; key < kPadKeys; ++key) keys_[key] = *key_by_name(kNames[key]);
}

void Gamepads::update() {
  if (const Nanos t = now(); !pads_.empty() || t - looked_at_ >= kLookInterval) {
    looked_at_ = t;
    SDL_GameControllerUpdate();  // plugged in, pulled out, moved
  }
}

void Gamepads::handle(const SDL_Event& event, bool paused) {
  const auto button_key = [](std::uint8_t button) -> std::optional<PadKey> {
    switch (button) {
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kLeft;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kRight;
      case SDL_CONTROLLER_BUTTON_DPAD_UP: return kUp;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kDown;
      case SDL_CONTROLLER_BUTTON_A: return kSpace;  // the south button
      case SDL_CONTROLLER_BUTTON_START: return kEnter;
      case SDL_CONTROLLER_BUTTON_BACK: return kEsc;
      default: return std::nullopt;
    }
  };
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      added(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      removed(event.cdevice.which, paused);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // Fast-forward ends when its shoulder is let go, paused or not.
      if (Pad* const p = pad(event.cbutton.which); p && event.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) {
        p->fast = event.cbutton.state == SDL_PRESSED && !paused;
      }
      if (Pad* const p = pad(event.cbutton.which); p && !paused) {
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSHOULDER && event.cbutton.state == SDL_PRESSED) {
          request_rewind();
        }
        if (const auto key = button_key(event.cbutton.button)) {
          p->buttons = static_cast<std::uint8_t>(event.cbutton.state == SDL_PRESSED ? p->buttons | bit(*key)
                                                                                    : p->buttons & ~bit(*key));
          changed();
        }
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* const p = pad(event.caxis.which); p && !paused) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_axis(p->stick, event.caxis.value, kLeft, kRight);
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stick_axis(p->stick, event.caxis.value, kUp, kDown);
        changed();
      }
      break;
    default:
      break;
  }
}

void Gamepads::forget_held() {
  for (Pad& p : pads_) {
    p.buttons = p.stick = 0;
    p.fast = false;
  }
  pads_held_ = 0;
}

bool Gamepads::fast_forward_held() const {
  return std::any_of(pads_.begin(), pads_.end(), [](const Pad& p) { return p.fast; });
}

// One stick axis, with the dead zone and the hysteresis above.
void Gamepads::stick_axis(std::uint8_t& bits, int value, PadKey negative, PadKey positive) {
  for (const auto& [key, travel] : {std::pair{negative, -value}, std::pair{positive, value}}) {
    const bool on = travel >= ((bits & bit(key)) ? kStickRelease : kStickPress);
    bits = static_cast<std::uint8_t>(on ? bits | bit(key) : bits & ~bit(key));
  }
}

Gamepads::Pad* Gamepads::pad(SDL_JoystickID id) {
  for (Pad& p : pads_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void Gamepads::added(int device_index) {
  ControllerPtr controller(SDL_GameControllerOpen(device_index));
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get()));
  if (pad(id)) return;  // told twice (at start-up); the extra handle closes
  pads_.push_back(Pad{std::move(controller), id});
}

void Gamepads::removed(SDL_JoystickID id, bool paused) {
  std::erase_if(pads_, [id](const Pad& p) { return p.id == id; });
  if (!paused) changed();
}

// What all pads together hold, against what the program was told: the keys
// let go first, so that a stick thrown from down to up never holds both.
void Gamepads::changed() {
  std::uint8_t want = 0;
  for (const Pad& p : pads_) want |= p.buttons | p.stick;
  for (const bool pressing : {false, true}) {
    for (int key = 0; key < kPadKeys; ++key) {
      const std::uint8_t b = bit(static_cast<PadKey>(key));
      if (((want ^ pads_held_) & b) == 0 || ((want & b) != 0) != pressing) continue;
      if (pressing) {
        held_.press(keys_[key], HeldKeys::kByPad);
      } else {
        held_.release(keys_[key], HeldKeys::kByPad);
      }
    }
  }
  pads_held_ = want;
}

}  // namespace pc
