// The machine's settings, in one table (kSettings below): each may be a
// ZINDREL_* variable, an option of the game's command line (--name, with '-'
// for '_'), and the player's own ones a line "name = value" of the settings
// file ($XDG_CONFIG_HOME/zindrel/settings, else ~/.config/zindrel/settings).
// An option wins over a variable, a variable over the file. A bad value is
// one line on standard error that names the setting, and the program does
// not start (status 2). The parser, --help, the man page and the README's
// tables are all made from the table, so that none of them can drift.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host_keys.h"
#include "keys.h"

namespace pc {

// The keys of one's own: the game's keys give the PC key the game expects,
// the window's keys are the window's and never reach the program.
enum class KeyAction {
  Left, Right, Up, Down, Dig, Enter, Esc,                       // the game's
  Pause, Screenshot, Mute, Fullscreen, FastForward, Rewind, Video,  // the window's
};
constexpr std::size_t kKeyActions = 14;
constexpr bool is_game_key(KeyAction action) { return action <= KeyAction::Esc; }
// The PC key a game key gives: the arrows, Space, Enter, Esc.
PcKey game_key(KeyAction action);

struct Settings {
  bool fullscreen = false;
  int scale = 3;
  bool integer_scaling = false;
  int volume = 100;
  bool pause_on_focus_loss = true;
  std::string capture;  // the video file the machine writes, empty for none
  // The machine's own, for tests and runs to watch.
  bool headless = false;
  std::string script, trace, wav, record;
  bool continue_run = false;  // --continue: the game left in the window, played on
  std::string replay;         // --replay: a recording to watch
  std::array<std::vector<HostKey>, kKeyActions> keys;

  // How a setting was given, for a message that names its file:
  // "ZINDREL_TRACE=run.trace", "--trace=run.trace", "the trace setting run.trace".
  std::string given_as(const char* name) const;
  std::vector<std::string> given;  // by the setting's row in the table
};

// The action a host key (pressed with those modifiers) is bound to: a
// binding with modifiers before one without, which takes the key whatever
// is held with it.
std::optional<KeyAction> bound_action(const Settings& settings, std::uint16_t usage, std::uint8_t modifiers);

enum class SettingKind {
  YesNo,   // yes/no/true/false/on/off/1/0 in any case; the option alone says yes
  Number,  // a whole number from low to high
  File,    // a file's name, relative to the folder the program started in
  Video,   // ZINDREL_VIDEO: headless, window or sdl; the option alone says headless
  Switch,  // an option alone, no value
  Keys,    // host key names, separated by commas
};

struct SettingInfo {
  const char* name;      // the settings line, and the option with '-' for '_'
  const char* variable;  // nullptr where none
  bool line;             // a line of the settings file (a variable only: the machine's own, for tests)
  SettingKind kind;
  int low = 0, high = 0;     // a number's range
  const char* no = nullptr;  // the option that says no (fullscreen: window)
  const char* fallback = "";  // the default, as shown
  const char* meaning = "";   // one short line for --help and the tables
  KeyAction action = KeyAction::Left;  // a Keys setting's
};

std::span<const SettingInfo> settings_table();
// The table's row by name; nullptr for none.
const SettingInfo* find_setting(const std::string& name);
// "--name", '-' for '_'.
std::string option_name(const SettingInfo& setting);
// The values a setting's option takes, for --help: "N", "FILE", "KEYS", "[=yes|no]" or "".
std::string option_value(const SettingInfo& setting);

// A value given on the command line: applied last, as the option says it.
struct GivenOption {
  const SettingInfo* setting;
  std::string value;
  std::string spelled;  // "--scale" as given, for the message
};

// Reads them (once a power-on); false with the one-line message on a bad
// value, which the machine reports before it refuses to start.
bool load_settings(const std::vector<GivenOption>& options, std::string& error);
const Settings& settings();

// The same reading on given texts, for tests: the file's text, a lookup of
// variables and the options. False with the one-line message on a bad value.
using Lookup = const char* (*)(const char* name);
bool parse_settings(const std::string& file_text, const std::string& file_name, Lookup variable,
                    const std::vector<GivenOption>& options, Settings& out, std::string& error);
inline bool parse_settings(const std::string& file_text, const std::string& file_name, Lookup variable,
                           Settings& out, std::string& error) {
  return parse_settings(file_text, file_name, variable, {}, out, error);
}

// An XDG base folder: the variable's value (XDG_CONFIG_HOME, say) where it
// is an absolute path (a relative one is not to be used), else `below` the
// home folder ("/.config"); "" with neither.
std::string base_folder(const char* value, const char* home, const char* below);

// Where the window's own files (screenshots, videos) go: XDG_PICTURES_DIR,
// else the XDG_PICTURES_DIR line of user-dirs.dirs ($XDG_CONFIG_HOME, else
// ~/.config), else ~/Pictures, each only if it is a folder; else "" (the
// current folder). read_file gives a file's text, false when there is none.
using ReadFile = std::function<bool(const std::string& path, std::string& text)>;
using IsFolder = std::function<bool(const std::string& path)>;
std::string pictures_folder(const std::function<const char*(const char*)>& variable, const ReadFile& read_file,
                            const IsFolder& is_folder);
std::string pictures_folder();

}  // namespace pc
