#include "options.h"

#include "text_lines.h"

namespace pc {
namespace {

// One long option: a setting's own, its "no" (--window), or help and version.
struct Long {
  std::string name;  // without the dashes
  const SettingInfo* setting = nullptr;
  bool says_no = false;
  CommandLine::Asks asks = CommandLine::Asks::Run;
};

std::vector<Long> long_options() {
  std::vector<Long> all = {{"help", nullptr, false, CommandLine::Asks::Help},
                           {"version", nullptr, false, CommandLine::Asks::Version}};
  for (const SettingInfo& setting : settings_table()) {
    all.push_back({option_name(setting).substr(2), &setting});
    if (setting.no) all.push_back({setting.no, &setting, true});
  }
  return all;
}

bool takes_value(const SettingInfo& setting) {
  return setting.kind == SettingKind::Number || setting.kind == SettingKind::File ||
         setting.kind == SettingKind::Keys;
}

// The option a word names, whole or by a beginning only it has.
const Long* find_long(const std::vector<Long>& all, const std::string& name, std::string& error) {
  std::vector<const Long*> begun;
  for (const Long& option : all) {
    if (option.name == name) return &option;
    if (option.name.compare(0, name.size(), name) == 0) begun.push_back(&option);
  }
  if (begun.size() == 1) return begun.front();
  if (begun.empty()) {
    error = "there is no option " + quoted("--" + name);
  } else {
    error = "the option " + quoted("--" + name) + " could be";
    for (std::size_t i = 0; i < begun.size(); ++i) {
      error += (i == 0 ? " --" : i + 1 == begun.size() ? " or --" : ", --") + begun[i]->name;
    }
  }
  return nullptr;
}

// Words folded to lines of at most `width`.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t width) {
  std::string out;
  std::size_t column = indent;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (column > indent && column + 1 + word.size() > width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > indent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    start = end + 1;
  }
  return out;
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& words, CommandLine& out, std::string& error) {
  out = CommandLine{};
  const std::vector<Long> all = long_options();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      if (i + 1 < words.size()) {
        error = quoted(words[i + 1]) + " is not an option; zindrel takes no other words";
        return false;
      }
      break;
    }
    if (word == "-h") {
      out.asks = CommandLine::Asks::Help;
      return true;
    }
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
      error = word.size() > 1 && word[0] == '-' ? "there is no option " + quoted(word)
                                                : quoted(word) + " is not an option; zindrel takes no other words";
      return false;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const Long* option = find_long(all, name, error);
    if (!option) return false;
    const std::string spelled = "--" + option->name;
    const bool has_value = equals != std::string::npos;
    if (!option->setting) {
      if (has_value) {
        error = "the option " + spelled + " takes no value";
        return false;
      }
      out.asks = option->asks;
      return true;
    }
    const SettingInfo& setting = *option->setting;
    if (option->says_no || setting.kind == SettingKind::Switch || setting.kind == SettingKind::Video) {
      if (has_value) {
        error = "the option " + spelled + " takes no value";
        return false;
      }
      const char* value = option->says_no ? "no" : setting.kind == SettingKind::Video ? "headless" : "yes";
      out.options.push_back({&setting, value, spelled});
      continue;
    }
    if (has_value) {
      out.options.push_back({&setting, word.substr(equals + 1), spelled});
    } else if (!takes_value(setting)) {
      out.options.push_back({&setting, "yes", spelled});
    } else if (i + 1 < words.size()) {
      out.options.push_back({&setting, words[++i], spelled});
    } else {
      error = "the option " + spelled + " needs a value (" + option_value(setting).substr(1) + ")";
      return false;
    }
  }
  return true;
}

std::string usage_text() {
  constexpr std::size_t kColumn = 32;
  constexpr std::size_t kWidth = 79;
  std::string text =
      "Usage: zindrel [OPTION]...\n"
      "Zindrel: dig, climb and collect the gold, on a DOS PC of its own.\n"
      "\n";
  const auto line = [&](const std::string& option, const std::string& meaning) {
    std::string row = option;
    if (row.size() + 2 > kColumn) {
      row += "\n" + std::string(kColumn, ' ');
    } else {
      row += std::string(kColumn - row.size(), ' ');
    }
    text += row + wrapped(meaning, kColumn, kWidth) + "\n";
  };
  const auto group = [&](bool with_line, bool with_variable) {
    for (const SettingInfo& setting : settings_table()) {
      if (setting.line != with_line || (setting.variable != nullptr) != with_variable) continue;
      const std::string fallback = *setting.fallback ? std::string(" (") + setting.fallback + ")" : "";
      line("      " + option_name(setting) + option_value(setting), setting.meaning + fallback);
      if (setting.no) line(std::string("      --") + setting.no, "the same as " + option_name(setting) + "=no");
    }
  };
  line("  -h, --help", "show this help and end");
  line("      --version", "show the version and end");
  group(false, false);
  text +=
      "\n"
      "Settings, each also a line of $XDG_CONFIG_HOME/zindrel/settings (scale = 4)\n"
      "and a variable (ZINDREL_SCALE=4):\n";
  group(true, true);
  text +=
      "\n"
      "For tests and recordings, each also a variable (ZINDREL_SCRIPT=FILE;\n"
      "ZINDREL_VIDEO=headless for --headless):\n";
  group(false, true);
  text +=
      "\n"
      "An option wins over a variable, a variable over the file. KEYS are host\n"
      "keys by their place, SDL's names separated by commas (Left, Space,\n"
      "Keypad 4, Ctrl+P). See zindrel(6).\n";
  return text;
}

std::string version_text() { return "zindrel " ZINDREL_VERSION "\n"; }

}  // namespace pc
