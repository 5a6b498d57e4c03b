// The player's settings of the window and its sound. Each comes from a
// ZINDREL_* variable or from a line "name = value" of the settings file
// ($XDG_CONFIG_HOME/zindrel/settings, else ~/.config/zindrel/settings); a
// variable wins over the file. A bad value is one line on standard error
// that names the setting, and the program does not start (status 2).
//
//   name                  variable                      values (default)
//   fullscreen            ZINDREL_FULLSCREEN            yes/no (no)
//   scale                 ZINDREL_SCALE                 1 to 6: the window 320x240 times it (3)
//   integer_scaling       ZINDREL_INTEGER_SCALING       yes/no (no): whole steps, no smoothing
//   volume                ZINDREL_VOLUME                0 to 100 (100)
//   pause_on_focus_loss   ZINDREL_PAUSE_ON_FOCUS_LOSS   yes/no (yes)
//   capture               ZINDREL_CAPTURE               a video file to write (none): .mkv, .webm, .mp4
#pragma once

#include <string>

namespace pc {

struct Settings {
  bool fullscreen = false;
  int scale = 3;
  bool integer_scaling = false;
  int volume = 100;
  bool pause_on_focus_loss = true;
  std::string capture;  // the video file the machine writes, empty for none
};

// Reads them (once a power-on); false with the one-line message on a bad
// value, which the machine reports before it refuses to start.
bool load_settings(std::string& error);
const Settings& settings();

// The same reading on given texts, for tests: the file's text and a lookup
// of variables. False with the one-line message on a bad value.
using Lookup = const char* (*)(const char* name);
bool parse_settings(const std::string& file_text, const std::string& file_name, Lookup variable, Settings& out,
                    std::string& error);

}  // namespace pc
