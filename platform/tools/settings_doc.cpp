// The settings table as the documents show it: the man page's OPTIONS and
// SETTINGS, the README's table of the player's settings and docs/machine.md's
// of the machine's own. Each stands in its file between two marker lines:
//   <!-- made from the settings table: NAME -->  ...  <!-- end of what the table made -->
//   .\" made from the settings table: NAME       ...  .\" end of what the table made
//   settings_doc check FILE...   status 1, naming the file and block, where one differs
//   settings_doc update FILE...  writes them anew
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/options.h"
#include "platform/settings.h"

namespace {

using pc::SettingInfo;
using pc::SettingKind;

bool players(const SettingInfo& s) { return s.line || !s.variable; }

// What a setting takes, for the tables: "1 to 6", "yes or no".
std::string values(const SettingInfo& s) {
  switch (s.kind) {
    case SettingKind::YesNo: return "yes or no";
    case SettingKind::Number: return std::to_string(s.low) + " to " + std::to_string(s.high);
    case SettingKind::File: return "a file";
    case SettingKind::Keys: return "keys";
    case SettingKind::Video: return "headless, window or sdl";
    case SettingKind::Switch: return "";
  }
  return "";
}

std::string sentence(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

// roff: a minus is "\-"; the rest of our text is plain.
std::string roff(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
  return out;
}

std::string variable_of(const SettingInfo& s) {
  return s.kind == SettingKind::Video ? std::string(s.variable) + "=headless" : s.variable;
}

std::string man_value(const SettingInfo& s) {
  switch (s.kind) {
    case SettingKind::YesNo: return "[=\\fIyes\\fR|\\fIno\\fR]";
    case SettingKind::Number: return "=\\fIN\\fR";
    case SettingKind::File: return "=\\fIfile\\fR";
    case SettingKind::Keys: return "=\\fIkeys\\fR";
    default: return "";
  }
}

std::string man_options() {
  std::string out =
      ".TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nShow the options and end.\n"
      ".TP\n\\fB\\-\\-version\\fR\nShow the version and end.\n";
  for (const SettingInfo& s : pc::settings_table()) {
    out += ".TP\n\\fB" + roff(pc::option_name(s)) + "\\fR" + man_value(s) + "\n";
    std::string meaning = sentence(s.meaning);
    if (*s.fallback) meaning += std::string(" Default: ") + s.fallback + ".";
    out += roff(meaning) + "\n";
    if (s.no) out += ".TP\n\\fB\\-\\-" + roff(s.no) + "\\fR\nThe same as \\fB" + roff(pc::option_name(s)) + "=no\\fR.\n";
  }
  return out;
}

std::string man_settings() {
  std::string out;
  for (const SettingInfo& s : pc::settings_table()) {
    if (!s.variable) continue;
    out += ".TP\n";
    if (s.line) out += "\\fB" + roff(s.name) + "\\fR, ";
    out += "\\fB" + roff(variable_of(s)) + "\\fR\n";
    std::string text = values(s);
    if (*s.fallback) text += std::string(" (") + s.fallback + ")";
    out += roff(text.empty() ? sentence(s.meaning) : text + ": " + s.meaning + ".") + "\n";
  }
  return out;
}

// A cell's code; its '|' escaped, or the table would take it for a column.
std::string code(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return text.empty() ? "" : "`" + out + "`";
}

std::string markdown(bool for_players) {
  std::string out = for_players ? "| Option | Line | Variable | Values (default) |\n|---|---|---|---|\n"
                                : "| Option | Variable | Meaning |\n|---|---|---|\n";
  for (const SettingInfo& s : pc::settings_table()) {
    if (players(s) != for_players) continue;
    const std::string option = pc::option_name(s) + pc::option_value(s);
    std::string option_cell = code(option);
    if (s.no) option_cell += ", `--" + std::string(s.no) + "`";
    if (for_players) {
      std::string text = s.kind == SettingKind::File && !*s.fallback ? "" : values(s);
      if (*s.fallback) text += std::string(" (") + s.fallback + ")";
      text += (text.empty() ? "" : ": ") + std::string(s.meaning);
      out += "| " + option_cell + " | " + code(s.line ? s.name : "") + " | " + code(s.variable ? s.variable : "") +
             " | " + text + " |\n";
    } else {
      out += "| " + option_cell + " | " + code(variable_of(s) + (s.kind == SettingKind::File ? "=FILE" : "")) +
             " | " + sentence(s.meaning) + " |\n";
    }
  }
  return out;
}

bool block(const std::string& name, std::string& text) {
  if (name == "options") return text = man_options(), true;
  if (name == "settings") return text = man_settings(), true;
  if (name == "players") return text = markdown(true), true;
  if (name == "machine") return text = markdown(false), true;
  return false;
}

// The file with each block made anew; false with the message on a marker
// without its end or of an unknown name.
bool remade(const std::string& path, const std::string& text, std::string& out, std::string& error) {
  std::istringstream lines(text);
  int blocks = 0;
  for (std::string line; std::getline(lines, line);) {
    out += line + "\n";
    const bool md = line.rfind("<!-- made from the settings table: ", 0) == 0;
    const bool man = line.rfind(".\\\" made from the settings table: ", 0) == 0;
    if (!md && !man) continue;
    std::string name = line.substr(line.find(": ") + 2);
    if (md) name = name.substr(0, name.find(' '));
    std::string made;
    if (!block(name, made)) return error = path + ": no table " + name, false;
    const std::string end = md ? "<!-- end of what the table made -->" : ".\\\" end of what the table made";
    bool ended = false;
    for (std::string inner; std::getline(lines, inner);) {
      if (inner == end) {
        ended = true;
        break;
      }
    }
    if (!ended) return error = path + ": the block " + name + " has no end", false;
    out += made + end + "\n";
    ++blocks;
  }
  if (blocks == 0) return error = path + ": no block made from the settings table", false;
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "check" && mode != "update") {
    std::cerr << "usage: settings_doc check|update FILE...\n";
    return 2;
  }
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string out, error;
    if (!in || !remade(argv[i], text, out, error)) {
      std::cerr << (error.empty() ? std::string(argv[i]) + ": cannot be read" : error) << "\n";
      status = 1;
      continue;
    }
    if (out == text) continue;
    if (mode == "update") {
      std::ofstream(argv[i], std::ios::binary) << out;
    } else {
      std::cerr << argv[i] << ": a block differs from the settings table; cmake --build BUILD --target "
                << "settings_tables writes it anew\n";
      status = 1;
    }
  }
  return status;
}
