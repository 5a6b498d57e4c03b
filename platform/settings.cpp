#include "settings.h"

#include <cstdlib>

#include "text_lines.h"

namespace pc {
namespace {

Settings g_settings;

struct Field {
  const char* name;      // in the file
  const char* variable;  // in the environment
  bool Settings::*flag;  // a yes/no setting, or
  int Settings::*number;  // a number from low to high, or
  int low, high;
  std::string Settings::*text;  // any text (a file's name)
};

constexpr Field kFields[] = {
    {"fullscreen", "ZINDREL_FULLSCREEN", &Settings::fullscreen, nullptr, 0, 0, nullptr},
    {"scale", "ZINDREL_SCALE", nullptr, &Settings::scale, 1, 6, nullptr},
    {"integer_scaling", "ZINDREL_INTEGER_SCALING", &Settings::integer_scaling, nullptr, 0, 0, nullptr},
    {"volume", "ZINDREL_VOLUME", nullptr, &Settings::volume, 0, 100, nullptr},
    {"pause_on_focus_loss", "ZINDREL_PAUSE_ON_FOCUS_LOSS", &Settings::pause_on_focus_loss, nullptr, 0, 0, nullptr},
    {"capture", "ZINDREL_CAPTURE", nullptr, nullptr, 0, 0, &Settings::capture},
};

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One value into its field; false with the message when it is not one.
bool apply(const Field& field, const std::string& value, const std::string& where, Settings& out,
           std::string& error) {
  if (field.text) {
    out.*field.text = value;
    return true;
  }
  if (field.flag) {
    for (const char* yes : {"yes", "true", "on", "1"}) {
      if (value == yes) return out.*field.flag = true, true;
    }
    for (const char* no : {"no", "false", "off", "0"}) {
      if (value == no) return out.*field.flag = false, true;
    }
    error = where + ": " + quoted(value) + " is not yes or no";
    return false;
  }
  char* end = nullptr;
  const long number = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || number < field.low || number > field.high) {
    error = where + ": " + quoted(value) + " is not a whole number from " + std::to_string(field.low) + " to " +
            std::to_string(field.high);
    return false;
  }
  out.*field.number = static_cast<int>(number);
  return true;
}

std::string settings_file() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    return std::string(config) + "/zindrel/settings";
  }
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/zindrel/settings";
  return "";
}

}  // namespace

bool parse_settings(const std::string& file_text, const std::string& file_name, Lookup variable, Settings& out,
                    std::string& error) {
  out = Settings{};
  const bool read = for_each_line(file_text, [&](int number, const std::string& line) {
    if (trimmed(line).empty()) return true;
    const std::string where = file_name + " line " + std::to_string(number);
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = where + ": not a line of the form name = value";
      return false;
    }
    const std::string name = trimmed(line.substr(0, equals));
    const Field* field = nullptr;
    for (const Field& f : kFields) {
      if (name == f.name) field = &f;
    }
    if (!field) {
      error = where + ": there is no setting " + quoted(name);
      return false;
    }
    return apply(*field, trimmed(line.substr(equals + 1)), where + ", " + name, out, error);
  });
  if (!read) return false;
  for (const Field& field : kFields) {
    const char* value = variable(field.variable);
    if (value && *value && !apply(field, trimmed(value), field.variable, out, error)) return false;
  }
  return true;
}

bool load_settings(std::string& error) {
  const std::string path = settings_file();
  std::string text;
  // Only a regular file holds settings; anything else named there (a FIFO,
  // a folder, a link that leads nowhere) is a mistake to say, not to wait on.
  if (!path.empty() && read_text_file(path, "settings file", true, text, error) == TextFile::Refused) return false;
  return parse_settings(text, path, [](const char* name) -> const char* { return std::getenv(name); }, g_settings,
                        error);
}

const Settings& settings() { return g_settings; }

}  // namespace pc
