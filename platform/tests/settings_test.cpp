/*
 * Tests how the program's settings are read from a file's text and from environment-style
 * variables, and how the parsed result is used. The parsing tests go through tables of cases: each
 * case fills the shared variable map, calls parse_settings with a fresh Settings, then checks the
 * fields, the bound action or the error text. Two smaller tests check the codes of the game keys
 * and that host key names can be read back. The last one picks a pictures folder through lambdas
 * that stand in for the environment and the disk, so the expected folder doesn't depend on the
 * machine running it.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include <map>
#include <string>

namespace {

// What Variable answers from in place of the real environment. Each case assigns the whole map
// before it parses, so nothing set for one case is left over for the next.
std::map<std::string, std::string> g_variables;
// Tells an unset name (null) from one set to an empty string. The pointer leads into the map's own
// string, so it holds only until g_variables is next assigned.
const char* Variable(const char* name) {
  const auto found = g_variables.find(name);
  return found == g_variables.end() ? nullptr : found->second.c_str();
}

// The player's settings of the first table, field by field.
struct Player {
  // The initial values here are the defaults the tests expect, and rows fill the struct by
  // position: {true, 5, true, 40, false, "my run.mkv"} sets fullscreen first and capture last.
  // Reordering the fields would silently change what those rows mean.
  bool fullscreen = false;
  int scale = 3;
  bool integer_scaling = false;
  int volume = 100;
  bool pause_on_focus_loss = true;
  std::string capture;
};

TEST(Settings, TheFileThenTheVariablesEachCheckedByName) {
  struct Case {
    const char* name;
    std::string file;
    std::map<std::string, std::string> variables;
    bool ok;
    // Looked for as a part of the error, and only in rows that must fail; the rest of the wording
    // is free to change.
    const char* error_has;  // the setting it names
    Player expected;
  };
  // Rows that must fail carry this only to fill the place, as their fields are not compared.
  const Player defaults{};
  // The merge goes setting by setting: with scale 2 and volume 10 in the file and ZINDREL_SCALE at
  // 6, the scale ends as 6 while the volume stays 10. A value keeps its inner spaces ("my
  // run.mkv") but loses its comment and the CR of a CRLF line. An error names the source at fault:
  // the variable, the file's setting or the line's number.
  const Case cases[] = {
      {"nothing given: the defaults", "", {}, true, "", defaults},
      {"the file, with comments and spaces",
       "# mine\n  fullscreen = yes\nscale=5\r\ninteger_scaling = on  # crisp\nvolume = 40\npause_on_focus_loss = no\n"
       "capture = my run.mkv # kept\n",
       {}, true, "", {true, 5, true, 40, false, "my run.mkv"}},
      {"a variable wins over the file", "scale = 2\nvolume = 10\ncapture = a.mkv\n",
       {{"ZINDREL_SCALE", "6"}, {"ZINDREL_CAPTURE", "b.webm"}}, true, "", {false, 6, false, 10, true, "b.webm"}},
      {"none, the capture's default, for the file's capture", "capture = a.mkv\n", {{"ZINDREL_CAPTURE", "None"}},
       true, "", defaults},
      {"a scale of 7", "", {{"ZINDREL_SCALE", "7"}}, false, "ZINDREL_SCALE", defaults},
      {"a volume that is no number", "volume = loud\n", {}, false, "volume", defaults},
      {"a flag that is neither", "", {{"ZINDREL_FULLSCREEN", "maybe"}}, false, "ZINDREL_FULLSCREEN", defaults},
      {"a video of two lines, quoted on one", "", {{"ZINDREL_VIDEO", "a\nb"}}, false, "ZINDREL_VIDEO: 'a\\x0ab'",
       defaults},
      {"an unknown name in the file", "zoom = 2\n", {}, false, "'zoom'", defaults},
      {"a line without =", "fullscreen\n", {}, false, "line 1", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_variables = c.variables;
    pc::Settings got;
    std::string error;
    // The error is streamed so that a row refused against expectation shows the parser's reason.
    EXPECT_EQ(pc::parse_settings(c.file, "settings", Variable, got, error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(got.fullscreen, c.expected.fullscreen);
      EXPECT_EQ(got.scale, c.expected.scale);
      EXPECT_EQ(got.integer_scaling, c.expected.integer_scaling);
      EXPECT_EQ(got.volume, c.expected.volume);
      EXPECT_EQ(got.pause_on_focus_loss, c.expected.pause_on_focus_loss);
      EXPECT_EQ(got.capture, c.expected.capture);
    } else {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
      // The value "a\nb" puts this to the test: its line break must come out as the four
      // characters \x0a, not as a break in the message.
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
  }
}

// Sends each word through both ways in, the file and the variable, so that the two can't come to
// accept different words. Case doesn't matter, but the whole value must match: "y" and "yes
// please" are refused.
TEST(Settings, YesAndNoInEveryWordAndCase) {
  struct Case {
    const char* value;
    bool ok;
    bool fullscreen;
  };
  const Case cases[] = {
      {"yes", true, true},  {"YES", true, true},   {"True", true, true}, {"on", true, true},
      {"1", true, true},    {"no", true, false},   {"No", true, false},  {"FALSE", true, false},
      {"Off", true, false}, {"0", true, false},    {"y", false, false},  {"2", false, false},
      {"enabled", false, false}, {"yes please", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Two rounds for each word: first a file that holds it, then an empty file, which the next
    // statement takes as the sign to set the variable instead.
    for (const std::string& file : {std::string("fullscreen = ") + c.value + "\n", std::string()}) {
      g_variables = file.empty() ? std::map<std::string, std::string>{{"ZINDREL_FULLSCREEN", c.value}}
                                 : std::map<std::string, std::string>{};
      pc::Settings got;
      std::string error;
      ASSERT_EQ(pc::parse_settings(file, "settings", Variable, got, error), c.ok) << error;
      if (c.ok) {
        EXPECT_EQ(got.fullscreen, c.fullscreen);
      } else {
        // The message lists every word taken.
        for (const char* word : {"yes", "no", "true", "false", "on", "off", "1", "0"}) {
          EXPECT_NE(error.find(word), std::string::npos) << error;
        }
      }
    }
  }
}

// Checks in one table both the parsing of the key settings and the lookup by usage and modifiers,
// since a binding only counts if bound_action finds it afterwards.
TEST(Settings, TheKeysEachBoundOnceAndFoundByPlaceAndModifiers) {
  using pc::KeyAction;
  constexpr std::uint8_t kCtrl = pc::kHostCtrl, kAlt = pc::kHostAlt, kShift = pc::kHostShift;
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    bool ok;
    const char* error_has;
    std::uint16_t usage;  // a host key pressed (USB usage), with
    std::uint8_t modifiers;
    // Empty when the key asks for nothing, as P (usage 19) does without Ctrl.
    std::optional<KeyAction> action;  // what it asks for
  };
  // A setting replaces its default keys rather than adding to them: with key_left set to A, usage
  // 4 gives Left and the arrow, usage 80, gives nothing. Extra modifiers don't stop a game key
  // (Shift with the arrow is still Left), yet an exact window key goes first: usage 40 is Enter
  // alone and Fullscreen with Alt. A clash is refused even with a default, so Dig on "Left" fails
  // and names key_left.
  const Case cases[] = {
      {"the left arrow by default", {}, true, "", 80, 0, KeyAction::Left},
      {"with Shift held too", {}, true, "", 80, kShift, KeyAction::Left},
      {"Space digs", {}, true, "", 44, 0, KeyAction::Dig},
      {"Enter", {}, true, "", 40, 0, KeyAction::Enter},
      {"Pause", {}, true, "", 72, 0, KeyAction::Pause},
      {"Ctrl+P pauses", {}, true, "", 19, kCtrl, KeyAction::Pause},
      {"P alone is the game's", {}, true, "", 19, 0, std::nullopt},
      {"Print Screen", {}, true, "", 70, 0, KeyAction::Screenshot},
      {"F12", {}, true, "", 69, 0, KeyAction::Screenshot},
      {"Ctrl+M", {}, true, "", 16, kCtrl, KeyAction::Mute},
      {"Alt+Enter before Enter", {}, true, "", 40, kAlt, KeyAction::Fullscreen},
      {"Ctrl+F", {}, true, "", 9, kCtrl, KeyAction::FastForward},
      {"Ctrl+V", {}, true, "", 25, kCtrl, KeyAction::Video},
      {"A key of no binding", {}, true, "", 4, 0, std::nullopt},
      {"A as the left arrow", {{"ZINDREL_KEY_LEFT", "A"}}, true, "", 4, 0, KeyAction::Left},
      {"the arrow then goes by place", {{"ZINDREL_KEY_LEFT", "A"}}, true, "", 80, 0, std::nullopt},
      {"two keys, any case, spaces or none", {{"ZINDREL_KEY_DIG", "keypad0 , LEFT CTRL"}}, true, "", 224, 0,
       KeyAction::Dig},
      {"the second of them", {{"ZINDREL_KEY_DIG", "Keypad 0, Left Ctrl"}}, true, "", 98, 0, KeyAction::Dig},
      {"a window key of one's own", {{"ZINDREL_KEY_MUTE", "Ctrl+Shift+M"}}, true, "", 16, kCtrl | kShift,
       KeyAction::Mute},
      {"Ctrl+M no longer mutes", {{"ZINDREL_KEY_MUTE", "Ctrl+Shift+M"}}, true, "", 16, kCtrl, std::nullopt},
      {"Comma by its name", {{"ZINDREL_KEY_ESC", "Comma"}}, true, "", 54, 0, KeyAction::Esc},
      {"bound twice, to two settings", {{"ZINDREL_KEY_DIG", "Left"}}, false, "key_left (by default)", 0, 0, {}},
      {"bound twice, one setting", {{"ZINDREL_KEY_UP", "W, w"}}, false, "key_up", 0, 0, {}},
      {"bound twice, a game and a window key", {{"ZINDREL_KEY_PAUSE", "Space"}}, false, "key_dig", 0, 0, {}},
      {"a name that is none", {{"ZINDREL_KEY_DOWN", "Downwards"}}, false, "'Downwards'", 0, 0, {}},
      {"an empty one between", {{"ZINDREL_KEY_DOWN", "Down,,S"}}, false, "ZINDREL_KEY_DOWN", 0, 0, {}},
      {"a game key with Ctrl", {{"ZINDREL_KEY_DIG", "Ctrl+D"}}, false, "ZINDREL_KEY_DIG", 0, 0, {}},
      {"Ctrl twice", {{"ZINDREL_KEY_MUTE", "Ctrl+Ctrl+M"}}, false, "'Ctrl+Ctrl+M'", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_variables = c.variables;
    pc::Settings got;
    std::string error;
    ASSERT_EQ(pc::parse_settings("", "settings", Variable, got, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
      // A refused row has no bindings to look up; its usage, modifiers and action are mere
      // fillers.
      continue;
    }
    EXPECT_EQ(pc::bound_action(got, c.usage, c.modifiers), c.action);
  }
}

TEST(Settings, TheGameKeysGiveThePcKeysTheGameReads) {
  struct Case {
    pc::KeyAction action;
    std::uint8_t code;
    // Tells apart keys that share a code: 0x4B is the left arrow with the extended prefix, and the
    // keypad's 4 without it.
    bool extended;
  };
  const Case cases[] = {{pc::KeyAction::Left, 0x4B, true},  {pc::KeyAction::Right, 0x4D, true},
                        {pc::KeyAction::Up, 0x48, true},    {pc::KeyAction::Down, 0x50, true},
                        {pc::KeyAction::Dig, 0x39, false},  {pc::KeyAction::Enter, 0x1C, false},
                        {pc::KeyAction::Esc, 0x01, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    EXPECT_EQ(pc::game_key(c.action).code, c.code);
    EXPECT_EQ(pc::game_key(c.action).extended, c.extended);
  }
}

TEST(Settings, EveryHostKeyNameReadsBackAsItself) {
  // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and the
  // loop would never end.
  for (std::uint16_t usage = 0; usage < 256; ++usage) {
    const std::string name = pc::host_key_name({usage, 0});
    // A name that starts with '#' is left out of the round trip.
    if (name[0] == '#') continue;
    SCOPED_TRACE(name);
    // Runs through the values of the low three bits, so names with several modifiers are read back
    // too, not just single ones.
    for (std::uint8_t modifiers = 0; modifiers < 8; ++modifiers) {
      const auto read = pc::host_key_by_name(pc::host_key_name({usage, modifiers}));
      // Must stop the test here, as the lines below dereference the result.
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->usage, usage);
      EXPECT_EQ(read->modifiers, modifiers);
    }
  }
}

// Where the window's screenshots go, for a table of environments and
// user-dirs.dirs contents; the folders that exist are those named here.
TEST(Settings, ThePicturesFolderFollowsTheDesktopsOwnRule) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> files;
    // The only folders that exist for the case. A row may list a folder that must not be chosen:
    // "Bilder" exists in the relative-path row, so falling back to /h/Pictures shows it was
    // refused for being relative, not for being absent.
    std::vector<std::string> folders;
    const char* expected;
  };
  // The order the rows pin down is the variable, the user-dirs.dirs entry, ~/Pictures, then an
  // empty string for the current folder; a candidate that doesn't exist gives way to the next. In
  // the escapes row the file holds $HOME/a \"b\" \$c\\d\e, which becomes /h/a "b" $c\d\e: the
  // backslash goes before a quote, a dollar or another backslash, and stays before the e.
  const Case cases[] = {
      {"nothing at all: the current folder", {}, {}, {}, ""},
      {"the variable", {{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/pics"}}, {}, {"/pics", "/h/Pictures"}, "/pics"},
      {"the variable, no such folder", {{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/gone"}}, {}, {"/h/Pictures"},
       "/h/Pictures"},
      {"user-dirs.dirs under ~/.config, $HOME in it",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}},
       {"/h/Bilder", "/h/Pictures"},
       "/h/Bilder"},
      {"user-dirs.dirs under XDG_CONFIG_HOME, an absolute path",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/conf"}},
       {{"/conf/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/photos\"\n"},
        {"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Other\"\n"}},
       {"/srv/photos", "/h/Other"},
       "/srv/photos"},
      {"a relative XDG_CONFIG_HOME is none: ~/.config's file",
       {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "conf"}},
       {{"conf/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/photos\"\n"},
        {"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}},
       {"/srv/photos", "/h/Bilder"},
       "/h/Bilder"},
      {"the variable before the file",
       {{"HOME", "/h"}, {"XDG_PICTURES_DIR", "/pics"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}},
       {"/pics", "/h/Bilder"},
       "/pics"},
      {"the file's folder missing: ~/Pictures",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}},
       {"/h/Pictures"},
       "/h/Pictures"},
      {"a relative path in the file is none of it",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"Bilder\"\n"}},
       {"Bilder", "/h/Pictures"},
       "/h/Pictures"},
      {"$HOMEWORK is not $HOME",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n"}},
       {"/h/Pictures"},
       "/h/Pictures"},
      {"a line of another name only begun like it",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIRS=\"$HOME/x\"\n"}},
       {"/h/x"},
       ""},
      {"a '#' in the quotes is the folder's, a comment after them is not",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/My #1 Pics\"  # mine\n"}},
       {"/h/My #1 Pics", "/h/Pictures"},
       "/h/My #1 Pics"},
      {"the shell's escapes in the quotes, a backslash before anything else kept",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/a \\\"b\\\" \\$c\\\\d\\e\"\n"}},
       {"/h/a \"b\" $c\\d\\e", "/h/Pictures"},
       "/h/a \"b\" $c\\d\\e"},
      {"an escaped $HOME is no home folder",
       {{"HOME", "/h"}},
       {{"/h/.config/user-dirs.dirs", "XDG_PICTURES_DIR=\"\\$HOME/x\"\n"}},
       {"/h/x", "/h/Pictures"},
       "/h/Pictures"},
      {"no ~/Pictures either: the current folder", {{"HOME", "/h"}}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Answers from the case's own map, not g_variables; the pointer stays good because the table
    // outlives the call.
    const auto variable = [&](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    // Returns false for a path not in the table and leaves the text alone, as for a file that
    // isn't there.
    const auto read = [&](const std::string& path, std::string& text) {
      const auto found = c.files.find(path);
      if (found == c.files.end()) return false;
      text = found->second;
      return true;
    };
    // Compares the path as a plain string, so the folder has to be asked for exactly as the table
    // spells it; a trailing slash would already make it a different one.
    const auto is_folder = [&](const std::string& path) {
      return std::find(c.folders.begin(), c.folders.end(), path) != c.folders.end();
    };
    EXPECT_EQ(pc::pictures_folder(variable, read, is_folder), c.expected);
  }
}

}  // namespace
