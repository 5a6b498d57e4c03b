/*
 * Checks how settings are read from a settings file's text, from variables and from command-line
 * words: that the sources agree, that they override one another in a fixed order, and that a wrong
 * option gives a one-line error. Most tests go through Read, which parses the words first and then
 * passes the resulting options, the file text and a variable lookup to parse_settings. Shown
 * flattens the result into text, so two readings can be compared whole. Two tests also walk
 * settings_table, so a row added there needs a case here and a place in the help.
 */
#include "platform/options.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lives outside Variable because that function is given nothing but a name. Read replaces the
// whole map each time, so no variable carries over from one reading to the next.
std::map<std::string, std::string> g_variables;
// An unset name gives nullptr, while one set to nothing gives an empty string. The pointer leads
// into the map's own string and holds only until Read next replaces the map.
const char* Variable(const char* name) {
  const auto found = g_variables.find(name);
  return found == g_variables.end() ? nullptr : found->second.c_str();
}

// Everything a setting may change, as one text, to compare two readings.
std::string Shown(const pc::Settings& s) {
  std::ostringstream out;
  // A field left out here would make two different readings look equal. The brackets keep
  // neighbouring strings apart, so a name moving from script to trace changes the text.
  out << s.fullscreen << s.scale << ' ' << s.integer_scaling << s.volume << ' ' << s.pause_on_focus_loss << '['
      << s.capture << "] " << s.headless << '[' << s.script << "][" << s.trace << "][" << s.wav << "][" << s.record
      << "] " << s.continue_run << '[' << s.replay << ']';
  for (const auto& keys : s.keys) {
    // Braces around each action's keys show which action a key belongs to, even where a list is
    // empty.
    out << " {";
    for (const pc::HostKey& key : keys) out << pc::host_key_name(key) << ';';
    out << '}';
  }
  return out.str();
}

// The settings of the file, the variables and the command line; "" for none.
struct Reading {
  bool ok = false;
  std::string error;
  pc::Settings settings;
};
Reading Read(const std::string& file, const std::map<std::string, std::string>& variables,
             const std::vector<std::string>& words) {
  Reading r;
  g_variables = variables;
  pc::CommandLine line;
  // A refused command line ends the reading with ok still false and the parser's message in error;
  // the file and the variables are not looked at.
  if (!pc::parse_command_line(words, line, r.error)) return r;
  // Only line.options goes on from here. What the line asks for, such as help, is dropped, so a
  // test of that has to call parse_command_line itself.
  r.ok = pc::parse_settings(file, "settings", Variable, line.options, r.settings, r.error);
  return r;
}

// Each setting of the table in each of its ways: the option (both
// spellings), the variable and the line give one and the same setting, and
// not the default one. Every row of the table has its case here.
TEST(Options, EachOptionItsVariableAndItsLineGiveOneSetting) {
  struct Case {
    const char* option;    // as --name=VALUE (or alone)
    const char* variable;  // NAME=VALUE, or nullptr for none
    const char* line;      // of the settings file, or nullptr
  };
  // Each value must differ from the setting's default, or the check against defaults below fails.
  // The variable is written out in full because it does not always follow the option's name:
  // --headless goes with ZINDREL_VIDEO=headless.
  const Case cases[] = {
      {"--fullscreen", "ZINDREL_FULLSCREEN=yes", "fullscreen = yes"},
      {"--scale=5", "ZINDREL_SCALE=5", "scale = 5"},
      {"--integer-scaling=on", "ZINDREL_INTEGER_SCALING=on", "integer_scaling = on"},
      {"--volume=40", "ZINDREL_VOLUME=40", "volume = 40"},
      {"--pause-on-focus-loss=no", "ZINDREL_PAUSE_ON_FOCUS_LOSS=no", "pause_on_focus_loss = no"},
      {"--capture=run.mkv", "ZINDREL_CAPTURE=run.mkv", "capture = run.mkv"},
      {"--continue", nullptr, nullptr},
      {"--replay=kept.record", nullptr, nullptr},
      {"--key-left=A", "ZINDREL_KEY_LEFT=A", "key_left = A"},
      {"--key-right=D", "ZINDREL_KEY_RIGHT=D", "key_right = D"},
      {"--key-up=W", "ZINDREL_KEY_UP=W", "key_up = W"},
      {"--key-down=S", "ZINDREL_KEY_DOWN=S", "key_down = S"},
      {"--key-dig=Left Ctrl", "ZINDREL_KEY_DIG=Left Ctrl", "key_dig = Left Ctrl"},
      {"--key-enter=Keypad Enter", "ZINDREL_KEY_ENTER=Keypad Enter", "key_enter = Keypad Enter"},
      {"--key-esc=Q", "ZINDREL_KEY_ESC=Q", "key_esc = Q"},
      {"--key-pause=F9", "ZINDREL_KEY_PAUSE=F9", "key_pause = F9"},
      {"--key-screenshot=F8", "ZINDREL_KEY_SCREENSHOT=F8", "key_screenshot = F8"},
      {"--key-mute=F7, Ctrl+Alt+M", "ZINDREL_KEY_MUTE=F7, Ctrl+Alt+M", "key_mute = F7, Ctrl+Alt+M"},
      {"--key-fullscreen=F11", "ZINDREL_KEY_FULLSCREEN=F11", "key_fullscreen = F11"},
      {"--key-fast-forward=Tab", "ZINDREL_KEY_FAST_FORWARD=Tab", "key_fast_forward = Tab"},
      {"--key-rewind=Backspace", "ZINDREL_KEY_REWIND=Backspace", "key_rewind = Backspace"},
      {"--key-video=Ctrl+Shift+V", "ZINDREL_KEY_VIDEO=Ctrl+Shift+V", "key_video = Ctrl+Shift+V"},
      {"--headless", "ZINDREL_VIDEO=headless", nullptr},
      {"--script=run.script", "ZINDREL_SCRIPT=run.script", nullptr},
      {"--trace=run.trace", "ZINDREL_TRACE=run.trace", nullptr},
      {"--wav=run.wav", "ZINDREL_WAV=run.wav", nullptr},
      {"--record=run.record", "ZINDREL_RECORD=run.record", nullptr},
  };
  const std::string defaults = Shown(Read("", {}, {}).settings);
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const std::string option = c.option;
    const std::size_t equals = option.find('=');
    // For --scale=5 the '=' is at 7, so five characters from 2 on give "scale". Without a '=',
    // npos as the count takes the rest of the word.
    const std::string name = option.substr(2, equals == std::string::npos ? equals : equals - 2);
    covered.insert(name);
    std::string setting = name;
    // The table and the file spell names with underscores: integer-scaling becomes
    // integer_scaling.
    for (char& ch : setting) ch = ch == '-' ? '_' : ch;
    const Reading joined = Read("", {}, {option});
    ASSERT_TRUE(joined.ok) << joined.error;
    const std::string want = Shown(joined.settings);
    EXPECT_NE(want, defaults) << "the option changed nothing";
    if (equals != std::string::npos) {
      // A value that may be left out is given only with '=', as getopt_long takes it.
      const Reading apart = Read("", {}, {option.substr(0, equals), option.substr(equals + 1)});
      // A value text that starts with '[' marks a value that may be left out. For such an option
      // the separate word is not taken as its value, so that reading must fail.
      const bool optional = pc::option_value(*pc::find_setting(setting))[0] == '[';
      ASSERT_EQ(apart.ok, !optional) << apart.error;
      if (!optional) {
        EXPECT_EQ(Shown(apart.settings), want) << "--name VALUE";
      }
    }
    if (c.variable) {
      const std::string variable = c.variable;
      const std::size_t at = variable.find('=');
      const Reading by_variable = Read("", {{variable.substr(0, at), variable.substr(at + 1)}}, {});
      ASSERT_TRUE(by_variable.ok) << by_variable.error;
      EXPECT_EQ(Shown(by_variable.settings), want) << c.variable;
    }
    if (c.line) {
      const Reading by_line = Read(std::string(c.line) + "\n", {}, {});
      ASSERT_TRUE(by_line.ok) << by_line.error;
      EXPECT_EQ(Shown(by_line.settings), want) << c.line;
    } else {
      EXPECT_FALSE(Read(setting + " = x\n", {}, {}).ok) << "a line the file should not take";
    }
  }
  for (const pc::SettingInfo& row : pc::settings_table()) {
    // The option's name comes with its two dashes, which substr(2) drops to match the names
    // collected above. This is what makes a new row without a case fail.
    EXPECT_TRUE(covered.count(pc::option_name(row).substr(2))) << "no case for " << row.name;
  }
}

TEST(Options, AnOptionWinsOverAVariableAndAVariableOverTheFile) {
  struct Case {
    const char* name;
    std::string file;
    std::map<std::string, std::string> variables;
    std::vector<std::string> words;
    int scale;
    bool fullscreen;
  };
  // The sources of a case give different values, so the result tells which one won: file 2,
  // variable 4 and option 6 must give 6. Where nothing sets them, scale is 3 and fullscreen is
  // off.
  const Case cases[] = {
      {"the file alone", "scale = 2\nfullscreen = yes\n", {}, {}, 2, true},
      {"a variable over the file", "scale = 2\n", {{"ZINDREL_SCALE", "4"}}, {}, 4, false},
      {"an option over both", "scale = 2\n", {{"ZINDREL_SCALE", "4"}}, {"--scale", "6"}, 6, false},
      {"--window over the variable", "", {{"ZINDREL_FULLSCREEN", "yes"}}, {"--window"}, 3, false},
      {"the last option given", "", {}, {"--scale=2", "--fullscreen", "--scale=5", "--window"}, 5, false},
      {"a beginning of the name", "", {}, {"--sca=4", "--full"}, 4, true},
      {"-- ends them", "", {}, {"--scale=4", "--"}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = Read(c.file, c.variables, c.words);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.settings.scale, c.scale);
    EXPECT_EQ(r.settings.fullscreen, c.fullscreen);
  }
}

TEST(Options, AWrongOptionIsOneLineThatNamesIt) {
  struct Case {
    std::vector<std::string> words;
    const char* named;
  };
  // Each fragment is looked for anywhere in the message, so the wording around it is free. The
  // case with a NUL byte gives its length, 11, because a string built from the bare literal would
  // end after --scale=4, its first nine characters.
  const Case cases[] = {
      {{"--zoom"}, "'--zoom'"},
      {{"-x"}, "'-x'"},
      {{"level2"}, "'level2'"},
      {{"--", "level2"}, "'level2'"},
      {{"--scale"}, "--scale needs a value (N)"},
      {{"--scale=9"}, "--scale: '9' is not a whole number from 1 to 6"},
      {{"--scale", "big"}, "--scale: 'big'"},
      {{"--volume=-1"}, "--volume: '-1'"},
      {{"--scale=+4"}, "--scale: '+4'"},  // digits alone
      {{"--scale= 4"}, "--scale: ' 4'"},
      {{std::string("--scale=4\0x", 11)}, "--scale: '4\\x00x'"},  // all of the value, past a NUL byte
      {{"--headless", "--volume=99999999999"}, "--volume: '99999999999'"},
      {{"--fullscreen=maybe"}, "--fullscreen: 'maybe' is not yes or no"},
      {{"--window=yes"}, "--window takes no value"},
      {{"--headless=no"}, "--headless takes no value"},
      {{"--continue=1"}, "--continue takes no value"},
      {{"--help=me"}, "--help takes no value"},
      {{"--s=2"}, "'--s' could be --scale or --script"},  // more than one begins so
      {{"--trace="}, "--trace: a file's name is needed"},
      {{"--key-dig=Left"}, "key_dig (--key-dig=Left)"},
      {{"--key-esc=Nowhere"}, "--key-esc: 'Nowhere'"},
      {{"--scale=4", "--zoom", "--help"}, "'--zoom'"},  // read in order: the fault before the help
  };
  for (const Case& c : cases) {
    std::string all;
    for (const std::string& word : c.words) all += word + " ";
    SCOPED_TRACE(all);
    // With no file text and no variables, the words alone can cause the error.
    const Reading r = Read("", {}, c.words);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
}

TEST(Options, HelpAndVersionWhereverTheyStand) {
  struct Case {
    std::vector<std::string> words;
    pc::CommandLine::Asks asks;
  };
  // Reading stops at the first request for help, so the --zoom after it is not refused; in the
  // test above, --zoom stands before --help and is.
  const Case cases[] = {
      {{}, pc::CommandLine::Asks::Run},
      {{"--help"}, pc::CommandLine::Asks::Help},
      {{"-h"}, pc::CommandLine::Asks::Help},
      {{"--hel"}, pc::CommandLine::Asks::Help},
      {{"--scale=4", "--help", "--zoom"}, pc::CommandLine::Asks::Help},
      {{"--version"}, pc::CommandLine::Asks::Version},
      {{"--headless", "--vers"}, pc::CommandLine::Asks::Version},
  };
  for (const Case& c : cases) {
    // The first case has no words, and back() on an empty vector is undefined.
    SCOPED_TRACE(c.words.empty() ? "nothing" : c.words.back());
    pc::CommandLine line;
    std::string error;
    ASSERT_TRUE(pc::parse_command_line(c.words, line, error)) << error;
    EXPECT_EQ(line.asks, c.asks);
  }
  EXPECT_EQ(pc::version_text(), "zindrel " ZINDREL_VERSION "\n");
}

// --help is made from the table: every option is in it, with its default,
// and no line is wider than a terminal.
TEST(Options, TheHelpHoldsEveryOptionOfTheTable) {
  const std::string help = pc::usage_text();
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(help.rfind("Usage: zindrel [OPTION]...\n", 0), 0u);
  // These are looked for by name because the loop below reaches only the options that have a row
  // in the table.
  for (const char* option : {"-h, --help", "--version", "--window"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  for (const pc::SettingInfo& row : pc::settings_table()) {
    SCOPED_TRACE(row.name);
    // The line break and six spaces tie the match to the start of an option's line. The space or
    // line break required after it keeps an option from passing on the line of a longer one that
    // begins the same way.
    const std::string option = "\n      " + pc::option_name(row) + pc::option_value(row);
    EXPECT_TRUE(help.find(option + " ") != std::string::npos || help.find(option + "\n") != std::string::npos);
    // A row with an empty fallback has no default in parentheses to look for.
    if (*row.fallback) {
      EXPECT_NE(help.find(std::string("(") + row.fallback + ")"), std::string::npos);
    }
  }
}

}  // namespace
