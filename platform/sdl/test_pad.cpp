#include "platform/sdl/test_pad.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/report.h"
#include "platform/text_lines.h"

namespace pc {
namespace {

// The commands in the order they come due; false with the line at fault.
bool parse_commands(const std::string& text, std::vector<TestPad::Command>& commands, std::string& error) {
  const bool parsed = for_each_line(text, [&](int number, const std::string& line) {
    std::istringstream words(line);
    double ms = 0;
    std::string verb, rest;
    if (!(words >> ms)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) return true;
      error = "line " + std::to_string(number) + " has no time";
      return false;
    }
    // A time the clock cannot hold would not convert to one.
    constexpr double kLastMs = static_cast<double>(kNever / kMillisecond);
    if (!(ms >= 0 && ms < kLastMs)) {
      error = "line " + std::to_string(number) + " has a time out of range";
      return false;
    }
    TestPad::Command command;
    command.at = static_cast<Nanos>(ms * static_cast<double>(kMillisecond));
    const bool read = static_cast<bool>(words >> verb >> command.index >> command.value);
    command.axis = verb == "axis";
    const int limit = command.axis ? int{SDL_CONTROLLER_AXIS_MAX} : int{SDL_CONTROLLER_BUTTON_MAX};
    if (!read || (verb != "axis" && verb != "button") || (words >> rest) || command.index < 0 ||
        command.index >= limit || command.value < (command.axis ? -32768 : 0) ||
        command.value > (command.axis ? 32767 : 1)) {
      error = "line " + std::to_string(number) + " is not \"MS axis N VALUE\" or \"MS button N 0|1\"";
      return false;
    }
    commands.push_back(command);
    return true;
  });
  if (!parsed) return false;
  std::stable_sort(commands.begin(), commands.end(),
                   [](const TestPad::Command& a, const TestPad::Command& b) { return a.at < b.at; });
  return true;
}

// The file's commands, read once (before any file of the run's is written).
bool g_read = false;
std::vector<TestPad::Command> g_commands;

}  // namespace

void TestPad::read_file() {
  const char* const path = std::getenv("ZINDREL_TEST_GAMEPAD");
  if (g_read || !path || !*path) return;
  g_read = true;
  // Read as the script is, within bounds: a pipe may bring the commands, a
  // folder or a device with no end may not.
  std::string text, error;
  switch (read_text_file(path, "test gamepad file", false, text, error)) {
    case TextFile::Read:
      break;
    case TextFile::Missing:
      fail(ExitStatus::BadSetting, "cannot read the test gamepad file " + shown_name(path) + " (no such file)");
    case TextFile::Refused:
      fail(ExitStatus::BadSetting, error);
  }
  if (!parse_commands(text, g_commands, error)) {
    fail(ExitStatus::BadSetting, "ZINDREL_TEST_GAMEPAD=" + shown_name(path) + ": " + error);
  }
}

bool TestPad::attach() {
  const char* const path = std::getenv("ZINDREL_TEST_GAMEPAD");
  if (!path || !*path) return true;
  read_file();
  commands_ = g_commands;
  next_ = 0;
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
