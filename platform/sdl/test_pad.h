// For the tests: ZINDREL_TEST_GAMEPAD=FILE attaches SDL's virtual game
// controller and moves it as the file says, at machine times, one command a
// line: "MS axis N VALUE" or "MS button N 0|1" (N in SDL's game controller
// numbering; # starts a comment).
#pragma once

#include <cstddef>
#include <vector>

#include "platform/clock.h"
#include "platform/sdl/handles.h"

namespace pc {

class TestPad {
 public:
  // Reads the file the variable names, once; a file it cannot take ends the
  // program with status 2.
  static void read_file();
  // Attaches the pad where the variable names a file (read first if it has
  // not been). False when the pad cannot be attached (SDL_GetError() says why).
  bool attach();
  // Moves the pad as the commands due by now say.
  void play();

  struct Command {
    Nanos at = 0;
    bool axis = false;
    int index = 0;
    int value = 0;
  };

 private:
  JoystickPtr pad_;
  std::vector<Command> commands_;
  std::size_t next_ = 0;
};

}  // namespace pc
