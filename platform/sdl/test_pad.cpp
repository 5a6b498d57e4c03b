#include "platform/sdl/test_pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/report.h"

namespace pc {
namespace {

bool read_commands(const char* path, std::vector<TestPad::Command>& commands, std::string& error) {
  std::ifstream file(path);
  if (!file) return error = "cannot be read", false;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    double ms = 0;
    std::string verb, rest;
    if (!(words >> ms)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      return error = "line " + std::to_string(number) + " has no time", false;
    }
    TestPad::Command command;
    command.at = static_cast<Nanos>(ms * static_cast<double>(kMillisecond));
    const bool read = static_cast<bool>(words >> verb >> command.index >> command.value);
    command.axis = verb == "axis";
    const int limit = command.axis ? int{SDL_CONTROLLER_AXIS_MAX} : int{SDL_CONTROLLER_BUTTON_MAX};
    if (!read || (verb != "axis" && verb != "button") || (words >> rest) || command.index < 0 ||
        command.index >= limit || command.value < (command.axis ? -32768 : 0) ||
        command.value > (command.axis ? 32767 : 1)) {
      return error = "line " + std::to_string(number) + " is not \"MS axis N VALUE\" or \"MS button N 0|1\"", false;
    }
    commands.push_back(command);
  }
  std::stable_sort(commands.begin(), commands.end(),
                   [](const TestPad::Command& a, const TestPad::Command& b) { return a.at < b.at; });
  return true;
}

}  // namespace

bool TestPad::attach() {
  const char* const path = std::getenv("ZINDREL_TEST_GAMEPAD");
  if (!path || !*path) return true;
  std::string error;
  if (!read_commands(path, commands_, error)) {
    fail(ExitStatus::BadSetting, "ZINDREL_TEST_GAMEPAD=" + std::string(path) + ": " + error);
  }
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index >= 0) pad_.reset(SDL_JoystickOpen(index));
  if (!pad_) {
    SDL_SetError("the test gamepad could not be attached: %s", SDL_GetError());
    return false;
  }
  return true;
}

void TestPad::play() {
  const Nanos t = now();
  for (; next_ < commands_.size() && commands_[next_].at <= t; ++next_) {
    const Command& command = commands_[next_];
    if (command.axis) {
      SDL_JoystickSetVirtualAxis(pad_.get(), command.index, static_cast<Sint16>(command.value));
    } else {
      SDL_JoystickSetVirtualButton(pad_.get(), command.index, static_cast<Uint8>(command.value));
    }
  }
}

}  // namespace pc
