/*
 * Builds one Settings value from layers laid over each other: defaults, the settings file,
 * environment variables, command-line options. Each raw value goes through apply, which checks it
 * by the row's kind and stores it in the member that place_of names, so a later layer overwrites
 * an earlier one. Beside the values, `given` keeps by row index how each was last set, for
 * messages. Clashing key bindings are looked for only when all layers are in. load_settings fills
 * the one shared instance that settings() hands out, so it has to run first; the remaining
 * functions match key presses to actions and find folders.
 */
#include "settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "text_lines.h"

namespace pc {
namespace {

// Until load_settings has run this holds only the struct's own initial values, and its key lists
// are empty.
Settings g_settings;

using K = SettingKind;
using A = KeyAction;

// The one table. Its order is --help's.
constexpr SettingInfo kSettings[] = {
    {"continue", nullptr, false, K::Switch, 0, 0, nullptr, "", "play on the game left in the window"},
    {"replay", nullptr, false, K::File, 0, 0, nullptr, "", "watch a recording; a game key takes over"},
    {"fullscreen", "ZINDREL_FULLSCREEN", true, K::YesNo, 0, 0, "window", "no", "start in full screen"},
    {"scale", "ZINDREL_SCALE", true, K::Number, 1, 6, nullptr, "3",
     "the window N times 320x240, as far as the screen holds it"},
    {"integer_scaling", "ZINDREL_INTEGER_SCALING", true, K::YesNo, 0, 0, nullptr, "no",
     "whole-number steps only, no smoothing"},
    {"volume", "ZINDREL_VOLUME", true, K::Number, 0, 100, nullptr, "100", "the speaker's volume"},
    {"pause_on_focus_loss", "ZINDREL_PAUSE_ON_FOCUS_LOSS", true, K::YesNo, 0, 0, nullptr, "yes",
     "pause while another window has the keyboard"},
    {"capture", "ZINDREL_CAPTURE", true, K::File, 0, 0, nullptr, "none",
     "write the run as a video: .mkv, .webm or .mp4"},
    {"key_left", "ZINDREL_KEY_LEFT", true, K::Keys, 0, 0, nullptr, "Left", "the game's left arrow",
     A::Left},
    {"key_right", "ZINDREL_KEY_RIGHT", true, K::Keys, 0, 0, nullptr, "Right", "the game's right arrow",
     A::Right},
    {"key_up", "ZINDREL_KEY_UP", true, K::Keys, 0, 0, nullptr, "Up", "the game's up arrow", A::Up},
    {"key_down", "ZINDREL_KEY_DOWN", true, K::Keys, 0, 0, nullptr, "Down", "the game's down arrow",
     A::Down},
    {"key_dig", "ZINDREL_KEY_DIG", true, K::Keys, 0, 0, nullptr, "Space", "the game's Space: dig",
     A::Dig},
    {"key_enter", "ZINDREL_KEY_ENTER", true, K::Keys, 0, 0, nullptr, "Enter", "the game's Enter",
     A::Enter},
    {"key_esc", "ZINDREL_KEY_ESC", true, K::Keys, 0, 0, nullptr, "Esc", "the game's Esc", A::Esc},
    {"key_pause", "ZINDREL_KEY_PAUSE", true, K::Keys, 0, 0, nullptr, "Pause, Ctrl+P",
     "pause and go on", A::Pause},
    {"key_screenshot", "ZINDREL_KEY_SCREENSHOT", true, K::Keys, 0, 0, nullptr, "PrintScreen, F12",
     "save the picture as a PNG", A::Screenshot},
    {"key_mute", "ZINDREL_KEY_MUTE", true, K::Keys, 0, 0, nullptr, "Ctrl+M", "mute and unmute",
     A::Mute},
    {"key_fullscreen", "ZINDREL_KEY_FULLSCREEN", true, K::Keys, 0, 0, nullptr, "Alt+Enter",
     "full screen and back", A::Fullscreen},
    {"key_fast_forward", "ZINDREL_KEY_FAST_FORWARD", true, K::Keys, 0, 0, nullptr, "Ctrl+F",
     "held: as fast as the computer can", A::FastForward},
    {"key_rewind", "ZINDREL_KEY_REWIND", true, K::Keys, 0, 0, nullptr, "Ctrl+R",
     "back 5 seconds, each press again", A::Rewind},
    {"key_video", "ZINDREL_KEY_VIDEO", true, K::Keys, 0, 0, nullptr, "Ctrl+V",
     "start and stop a video beside the screenshots", A::Video},
    {"headless", "ZINDREL_VIDEO", false, K::Video, 0, 0, nullptr, "",
     "no window: a virtual clock, as fast as can be"},
    {"script", "ZINDREL_SCRIPT", false, K::File, 0, 0, nullptr, "", "play a timeline of events"},
    {"trace", "ZINDREL_TRACE", false, K::File, 0, 0, nullptr, "", "write one line per event"},
    {"wav", "ZINDREL_WAV", false, K::File, 0, 0, nullptr, "", "write the speaker's sound as a WAV"},
    {"record", "ZINDREL_RECORD", false, K::File, 0, 0, nullptr, "",
     "write the keys and mouse used, as a script"},
};
// Also the length parse_settings gives `given`, so that row_of is a valid index into it.
constexpr std::size_t kRows = std::size(kSettings);

// Where each row's value lands in the settings.
struct Place {
  // At most one of the three is set. apply follows the one its row's kind calls for without a null
  // check, so the kind in the table and the member in place_of have to agree.
  bool Settings::*flag = nullptr;
  int Settings::*number = nullptr;
  std::string Settings::*text = nullptr;
};

// A new row of any kind but Keys needs its line here too; without one it gets three null pointers,
// and apply would write through one of them.
Place place_of(const SettingInfo& row) {
  // A std::string, so that == below compares the characters and not two addresses.
  const std::string name = row.name;
  if (name == "fullscreen") return {&Settings::fullscreen};
  if (name == "scale") return {nullptr, &Settings::scale};
  if (name == "integer_scaling") return {&Settings::integer_scaling};
  if (name == "volume") return {nullptr, &Settings::volume};
  if (name == "pause_on_focus_loss") return {&Settings::pause_on_focus_loss};
  if (name == "capture") return {nullptr, nullptr, &Settings::capture};
  if (name == "continue") return {&Settings::continue_run};
  if (name == "replay") return {nullptr, nullptr, &Settings::replay};
  if (name == "headless") return {&Settings::headless};
  if (name == "script") return {nullptr, nullptr, &Settings::script};
  if (name == "trace") return {nullptr, nullptr, &Settings::trace};
  if (name == "wav") return {nullptr, nullptr, &Settings::wav};
  if (name == "record") return {nullptr, nullptr, &Settings::record};
  return {};  // a key: by its action
}

// Takes spaces, tabs and carriage returns off both ends: "\t a b \r" has its first kept character
// at 2 and its last at 4, so 4 - 2 + 1 = 3 characters, "a b", remain. The early return matters for
// blank text, as substr throws when it starts at npos.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lower(std::string text) {
  // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
  // negative; hence the cast to unsigned first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Both lists are compared with the lowered value, so their words have to be in lower case.
constexpr const char* kYes[] = {"yes", "true", "on", "1"};
constexpr const char* kNo[] = {"no", "false", "off", "0"};

// Splits at commas and trims each name: "Pause, Ctrl+P" has its comma at 5, giving "Pause", then
// the rest from 6, "Ctrl+P". On failure `keys` holds the names read before the bad one.
bool keys_of(const SettingInfo& row, const std::string& value, const std::string& where,
             std::vector<HostKey>& keys, std::string& error) {
  // A new value replaces the whole list; a variable's keys are not added to the file's.
  keys.clear();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = value.find(',', start);
    const std::string name = trimmed(value.substr(start, comma == std::string::npos ? comma : comma - start));
    const std::optional<HostKey> key = host_key_by_name(name);
    if (!key) {
      error = where + ": " + quoted(name) +
              " is not a key's name (SDL's names by place, e.g. Left, Space, A, Keypad 4, Ctrl+P)";
      return false;
    }
    // So Ctrl+P is accepted for key_pause, but a combination is refused for key_left to key_esc.
    if (is_game_key(row.action) && key->modifiers != 0) {
      error = where + ": " + quoted(name) + " holds Ctrl, Alt or Shift; a game key is one key alone";
      return false;
    }
    keys.push_back(*key);
    // Tested after the push, so that the last name, which has no comma behind it, is still taken.
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// One value into its setting; false with the message when it is not one.
bool apply(const SettingInfo& row, const std::string& value, const std::string& where, Settings& out,
           std::string& error) {
  const Place place = place_of(row);
  switch (row.kind) {
    case K::File:
      // A file that may be left out takes its default's word, "none", as
      // leaving it out: so one run can do without the settings file's.
      out.*place.text = std::strcmp(row.fallback, "none") == 0 && lower(value) == "none" ? "" : value;
      return true;
    case K::Switch:
      // The value is not looked at. The Switch rows have no variable and are not lines of the
      // file, so only an option gets here, and it can only turn the flag on.
      out.*place.flag = true;
      return true;
    case K::Video:
      if (const std::string word = lower(value); word == "headless" || word == "window" || word == "sdl") {
        out.*place.flag = word == "headless";
        return true;
      }
      error = where + ": " + quoted(value) + " is not known; use headless or window (or sdl)";
      return false;
    case K::YesNo:
      for (const char* yes : kYes) {
        // The comma operator stores the flag, then returns its right side. That is what lets the
        // "no" loop below store false and still report success.
        if (lower(value) == yes) return out.*place.flag = true, true;
      }
      for (const char* no : kNo) {
        if (lower(value) == no) return out.*place.flag = false, true;
      }
      error = where + ": " + quoted(value) + " is not yes or no (yes, no, true, false, on, off, 1 or 0)";
      return false;
    case K::Number: {
      // Digits alone, all of the value (strtol would take a sign, spaces
      // before, and stop at a NUL byte).
      const bool digits = !value.empty() && value.size() <= 9 &&
                          std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
      // The limit of nine digits keeps the value at 999999999 or less, which fits a 32-bit long,
      // so strtol cannot overflow. Leading zeros pass: "004" is 4. For scale, "7" is all digits
      // but above the row's high of 6, and is refused.
      const long number = digits ? std::strtol(value.c_str(), nullptr, 10) : -1;
      if (!digits || number < row.low || number > row.high) {
        error = where + ": " + quoted(value) + " is not a whole number from " + std::to_string(row.low) + " to " +
                std::to_string(row.high);
        return false;
      }
      out.*place.number = static_cast<int>(number);
      return true;
    }
    case K::Keys:
      return keys_of(row, value, where, out.keys[static_cast<std::size_t>(row.action)], error);
  }
  return false;
}

// The index comes from the row's address, so the argument must be an element of kSettings itself
// and never a copy. That is why the loops take rows by reference and find_setting returns a
// pointer into the table.
std::size_t row_of(const SettingInfo& row) { return static_cast<std::size_t>(&row - kSettings); }

// One host key in two places is refused: it could do only one of them.
bool keys_apart(const Settings& settings, std::string& error) {
  struct Bound {
    HostKey key;
    const SettingInfo* row;
  };
  // The keys accepted so far; each new one is compared with all of them before it joins, so it
  // never meets itself.
  std::vector<Bound> bound;
  for (const SettingInfo& row : kSettings) {
    if (row.kind != K::Keys) continue;
    for (const HostKey& key : settings.keys[static_cast<std::size_t>(row.action)]) {
      for (const Bound& other : bound) {
        if (other.key != key) continue;
        // Names the setting and where its value came from, as in "key_dig (by default)" or
        // "key_dig (ZINDREL_KEY_DIG=D)". It indexes `given` unchecked, so parse_settings must have
        // sized it.
        const auto how = [&](const SettingInfo& r) {
          const std::string& given = settings.given[row_of(r)];
          return std::string(r.name) + " (" + (given.empty() ? "by default" : given) + ")";
        };
        // The same row on both sides means one list names a key twice, as "F5, F5" would; the
        // message then ends in "itself".
        error = host_key_name(key) + " is bound twice: to " + how(*other.row) +
                (other.row == &row ? " itself" : " and to " + how(row));
        return false;
      }
      bound.push_back({key, &row});
    }
  }
  return true;
}

std::string settings_file() {
  const std::string config = base_folder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), "/.config");
  // With neither variable usable the path is empty, and load_settings reads no file.
  return config.empty() ? "" : config + "/zindrel/settings";
}

}  // namespace

// The names stand in the order of KeyAction's first seven values, which index them. Call it only
// where is_game_key holds: a window action would read past the end of the array.
PcKey game_key(KeyAction action) {
  constexpr const char* kNames[] = {"left", "right", "up", "down", "space", "enter", "esc"};
  return key_by_name(kNames[static_cast<std::size_t>(action)]).value_or(PcKey{});
}

// Empty for an unknown name, for a setting left at its default, and, through the size check, for a
// Settings that never went through parse_settings.
std::string Settings::given_as(const char* name) const {
  const SettingInfo* row = find_setting(name);
  return row && row_of(*row) < given.size() ? given[row_of(*row)] : "";
}

std::optional<KeyAction> bound_action(const Settings& settings, std::uint16_t usage, std::uint8_t modifiers) {
  std::optional<KeyAction> plain;
  int best = -1;
  std::optional<KeyAction> combined;
  for (std::size_t action = 0; action < kKeyActions; ++action) {
    for (const HostKey& key : settings.keys[action]) {
      // Every modifier of the binding must be held; others held as well do no harm.
      if (key.usage != usage || (key.modifiers & modifiers) != key.modifiers) continue;
      if (key.modifiers == 0) {
        plain = static_cast<KeyAction>(action);
        continue;
      }
      const int held = std::popcount(key.modifiers);
      // The binding that asks for the most modifiers wins. With masks 0b001 and 0b011 on one key
      // and 0b111 held, both fit, and the second wins by 2 to 1. On a tie the earlier action
      // stays, as the test is strict.
      if (held > best) best = held, combined = static_cast<KeyAction>(action);
    }
  }
  return combined ? combined : plain;
}

std::span<const SettingInfo> settings_table() { return kSettings; }

// The match is exact, with case and underscores as in the table.
const SettingInfo* find_setting(const std::string& name) {
  for (const SettingInfo& row : kSettings) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// pause_on_focus_loss becomes --pause-on-focus-loss.
std::string option_name(const SettingInfo& setting) {
  std::string name = std::string("--") + setting.name;
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Not for show alone: parse_settings takes an empty result to mean that the option is recorded in
// `given` without "=value".
std::string option_value(const SettingInfo& setting) {
  switch (setting.kind) {
    case K::YesNo: return "[=yes|no]";
    case K::Number: return "=N";
    case K::File: return "=FILE";
    case K::Keys: return "=KEYS";
    case K::Video:
    case K::Switch: return "";
  }
  return "";
}

bool parse_settings(const std::string& file_text, const std::string& file_name, Lookup variable,
                    const std::vector<GivenOption>& options, Settings& out, std::string& error) {
  // Starting afresh makes the result depend on the arguments alone, even when `out` was filled
  // before.
  out = Settings{};
  out.given.assign(kRows, "");
  for (const SettingInfo& row : kSettings) {
    // Only the key rows take their default from the table. The others keep the initial values in
    // Settings, so a changed fallback such as scale's "3" has to be changed there as well.
    if (row.kind == K::Keys && !apply(row, row.fallback, row.name, out, error)) return false;
  }
  const bool read = for_each_line(file_text, [&](int number, const std::string& line) {
    if (trimmed(line).empty()) return true;
    const std::string where = shown_name(file_name) + " line " + std::to_string(number);
    // The first '=' splits the line, so "capture = a=b.mkv" gives the value "a=b.mkv".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = where + ": not a line of the form name = value";
      return false;
    }
    const std::string name = trimmed(line.substr(0, equals));
    const SettingInfo* row = find_setting(name);
    if (!row) {
      error = where + ": there is no setting " + quoted(name);
      return false;
    }
    // For trace the message points to "ZINDREL_TRACE or --trace"; replay has no variable, so only
    // "--replay" is named.
    if (!row->line) {
      error = where + ": " + quoted(name) + " is not a line of the settings file; it is " +
              (row->variable ? std::string(row->variable) + " or " : std::string()) + option_name(*row);
      return false;
    }
    const std::string value = trimmed(line.substr(equals + 1));
    out.given[row_of(*row)] = "the " + name + " setting " + value;
    return apply(*row, value, where + ", " + name, out, error);
  });
  if (!read) return false;
  for (const SettingInfo& row : kSettings) {
    if (!row.variable) continue;
    const char* value = variable(row.variable);
    // A variable set to nothing counts as unset and leaves the file's value in place.
    if (!value || !*value) continue;
    // A file's name is taken as given; words and numbers without the spaces around them.
    const std::string text = row.kind == K::File ? std::string(value) : trimmed(value);
    out.given[row_of(row)] = std::string(row.variable) + "=" + text;
    if (!apply(row, text, row.variable, out, error)) return false;
  }
  // Taken in the order given, so the last of a repeated option counts.
  for (const GivenOption& option : options) {
    const std::string where = option.spelled;
    // Refused here because apply would store the empty name, which stands for no file at all.
    if (option.setting->kind == K::File && option.value.empty()) {
      error = where + ": a file's name is needed";
      return false;
    }
    out.given[row_of(*option.setting)] =
        option_name(*option.setting) + (option_value(*option.setting).empty() ? "" : "=" + option.value);
    if (!apply(*option.setting, option.value, where, out, error)) return false;
  }
  // Checked last because a clash between layers may be undone by a later one: the file may put F12
  // on key_mute if a variable moves key_screenshot away from it. Defaults count too, so without
  // that move the file's line is refused.
  return keys_apart(out, error);
}

bool load_settings(const std::vector<GivenOption>& options, std::string& error) {
  const std::string path = settings_file();
  std::string text;
  // Only a regular file holds settings; anything else named there (a FIFO,
  // a folder, a link that leads nowhere) is a mistake to say, not to wait on.
  if (!path.empty() && read_text_file(path, "settings file", true, text, error) == TextFile::Refused) return false;
  // The lambda captures nothing, which lets it convert to the plain function pointer that Lookup
  // is.
  return parse_settings(text, path, [](const char* name) -> const char* { return std::getenv(name); }, options,
                        g_settings, error);
}

const Settings& settings() { return g_settings; }

// `below` is added only to the home folder: "/cfg" comes back as it is, while "cfg" with the home
// "/home/u" gives "/home/u/.config". An empty value falls through as well, its first character
// being the NUL.
std::string base_folder(const char* value, const char* home, const char* below) {
  if (value && value[0] == '/') return value;
  return home && *home ? home + std::string(below) : "";
}

std::string pictures_folder(const std::function<const char*(const char*)>& variable, const ReadFile& read_file,
                            const IsFolder& is_folder) {
  const char* home_variable = variable("HOME");
  const std::string home = home_variable ? home_variable : "";
  if (const char* pictures = variable("XDG_PICTURES_DIR"); pictures && *pictures && is_folder(pictures)) {
    return pictures;
  }
  std::string dirs = base_folder(variable("XDG_CONFIG_HOME"), home_variable, "/.config");
  // Left empty when there is no base folder; otherwise a file at the root would be looked up.
  if (!dirs.empty()) dirs += "/user-dirs.dirs";
  std::string text;
  if (!dirs.empty() && read_file(dirs, text)) {
    // XDG_PICTURES_DIR="$HOME/Pictures", or an absolute path; the last such
    // line counts. The file is the shell's: a '#' in the quotes is the
    // folder's, and a backslash stands before a '"', '$', '`' or '\\' of it.
    std::string found;
    // The callback returns true on every path: a line it cannot use is skipped and the reading
    // goes on.
    for_each_line(text, [&](int, const std::string& line) {
      const std::string content = trimmed(line);
      const std::string key = "XDG_PICTURES_DIR";
      // Only a prefix test; a longer name such as XDG_PICTURES_DIR2 passes it and is dropped
      // below, where '2' stands in place of '='.
      if (content.compare(0, key.size(), key) != 0) return true;
      std::string value = trimmed(content.substr(key.size()));
      if (value.empty() || value[0] != '=') return true;
      value = trimmed(value.substr(1));
      // Only an unescaped "$HOME" at the start is the home folder.
      bool home_first = false;
      if (!value.empty() && value.front() == '"') {
        // Looked at before the backslashes are taken out, so that "\$HOME/x" stays a literal
        // dollar sign and not the home folder.
        home_first = value.compare(1, 5, "$HOME") == 0;
        std::string unquoted;
        std::size_t at = 1;
        for (; at < value.size() && value[at] != '"'; ++at) {
          // Stepping over the backslash adds the next character unseen by the loop's test, so an
          // escaped quote does not end the value. Before any other character the backslash is
          // kept.
          if (value[at] == '\\' && at + 1 < value.size() && std::strchr("\"$`\\", value[at + 1])) ++at;
          unquoted += value[at];
        }
        if (at >= value.size()) return true;  // no closing quote
        value = unquoted;
      } else {
        value = trimmed(value.substr(0, value.find('#')));
        home_first = value.compare(0, 5, "$HOME") == 0;
      }
      // The sixth character keeps $HOMEWORK/x from being taken for the home folder; it then fails
      // the test for a leading '/'. With the home "/home/u", "$HOME/Pictures" becomes "/home/u"
      // plus "/Pictures".
      if (home_first && (value.size() == 5 || value[5] == '/')) {
        // Without a home the result would be "/Pictures", a folder at the root.
        if (home.empty()) return true;
        value = home + value.substr(5);
      } else if (value.empty() || value[0] != '/') {
        return true;
      }
      found = value;
      return true;
    }, false);
    // A named folder that does not exist is passed over in favour of ~/Pictures.
    if (!found.empty() && is_folder(found)) return found;
  }
  if (!home.empty() && is_folder(home + "/Pictures")) return home + "/Pictures";
  return "";
}

std::string pictures_folder() {
  return pictures_folder(
      [](const char* name) -> const char* { return std::getenv(name); },
      [](const std::string& path, std::string& text) {
        std::string error;
        // Any other outcome counts as no file, and its message is dropped: this file is not the
        // program's own and must not keep it from going on.
        return read_text_file(path, "user-dirs.dirs", true, text, error) == TextFile::Read;
      },
      [](const std::string& path) {
        struct stat status {};
        // stat follows links, so a link to a folder is accepted as one.
        return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
      });
}

}  // namespace pc
