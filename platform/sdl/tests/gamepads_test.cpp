// A pad's right shoulder holds fast-forward while it is held, and no
// longer: not once it is let go during a pause, nor once the pad is gone.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/machine.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/input.h"
#include "platform/sdl/loader.h"

namespace {

SDL_Event ShoulderEvent(SDL_JoystickID id, bool pressed) {
  SDL_Event event{};
  event.type = pressed ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.which = id;
  event.cbutton.button = SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
  event.cbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

SDL_Event DeviceEvent(Uint32 type, Sint32 which) {
  SDL_Event event{};
  event.type = type;
  event.cdevice.which = which;
  return event;
}

TEST(Gamepads, FastForwardLastsAsLongAsTheShoulderIsHeld) {
  pc::power_on_for_test();
  if (!pc::sdl_library_loaded() || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "no SDL";
  enum class Then { LetGo, PausedAndLetGo, PausedAndPressedAgain, PulledOut };
  const struct {
    Then then;
    bool held;
  } cases[] = {{Then::LetGo, false}, {Then::PausedAndLetGo, false}, {Then::PausedAndPressedAgain, true},
               {Then::PulledOut, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.then));
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* const joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);

    pc::HeldKeys held;
    pc::Gamepads pads(held);
    pads.handle(DeviceEvent(SDL_CONTROLLERDEVICEADDED, index), false);
    pads.handle(ShoulderEvent(id, true), false);
    ASSERT_TRUE(pads.fast_forward_held());
    switch (c.then) {
      case Then::LetGo:
        pads.handle(ShoulderEvent(id, false), false);
        break;
      case Then::PausedAndLetGo:  // the pause forgets what was held, and drops what comes meanwhile
        pads.forget_held();
        pads.handle(ShoulderEvent(id, false), true);
        break;
      case Then::PausedAndPressedAgain:
        pads.forget_held();
        pads.handle(ShoulderEvent(id, false), true);
        pads.handle(ShoulderEvent(id, true), false);
        break;
      case Then::PulledOut:
        pads.handle(DeviceEvent(SDL_CONTROLLERDEVICEREMOVED, id), false);
        break;
    }
    EXPECT_EQ(pads.fast_forward_held(), c.held);
  }
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
