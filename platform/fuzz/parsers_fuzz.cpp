// libFuzzer target: any bytes as a script (ZINDREL_SCRIPT) and as a
// settings file or a setting's value, through the machine's two parsers.
// Each takes the text or refuses it in one line of printable text (outside
// text quoted only escaped), and says the same of the same text every time;
// a script it takes is in time order, each event a verb and its arguments as
// single words; settings it takes lie within their ranges.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/script.h"
#include "platform/settings.h"

namespace {

[[noreturn]] void Finding(const char* parser, const std::string& what) {
  std::fprintf(stderr, "machine_fuzz: %s %s\n", parser, what.c_str());
  std::abort();
}

void CheckRefusal(const char* parser, const std::string& error) {
  if (error.empty()) Finding(parser, "refused without a word");
  for (const char c : error) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) Finding(parser, "refused in a message with a control byte: " + error);
  }
}

bool OneWord(const std::string& word) {
  return !word.empty() && word.find_first_of(" \t\r\n") == std::string::npos;
}

void CheckScript(const std::string& text) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  const bool taken = pc::parse_script(text, events, error);
  std::vector<pc::ScriptEvent> again;
  std::string error_again;
  if (pc::parse_script(text, again, error_again) != taken || error_again != error) {
    Finding("parse_script", "said two things of one text");
  }
  if (!taken) return CheckRefusal("parse_script", error);
  if (!std::is_sorted(events.begin(), events.end(),
                      [](const pc::ScriptEvent& a, const pc::ScriptEvent& b) { return a.at < b.at; })) {
    Finding("parse_script", "gave events out of time order");
  }
  for (const pc::ScriptEvent& event : events) {
    if (event.at < 0) Finding("parse_script", "gave a time before power-on");
    if (!OneWord(event.verb)) Finding("parse_script", "gave a verb that is not one word");
    if (!std::all_of(event.args.begin(), event.args.end(), OneWord)) {
      Finding("parse_script", "gave an argument that is not one word");
    }
  }
}

// The fuzzed value the lookup gives for every ZINDREL_* setting variable.
std::string g_value;

void CheckSettings(const std::string& file_text, pc::Lookup variable) {
  pc::Settings settings;
  std::string error;
  const bool taken = pc::parse_settings(file_text, "settings", variable, settings, error);
  pc::Settings again;
  std::string error_again;
  if (pc::parse_settings(file_text, "settings", variable, again, error_again) != taken || error_again != error) {
    Finding("parse_settings", "said two things of one text");
  }
  if (!taken) return CheckRefusal("parse_settings", error);
  if (settings.scale < 1 || settings.scale > 6) {
    Finding("parse_settings", "took the scale " + std::to_string(settings.scale));
  }
  if (settings.volume < 0 || settings.volume > 100) {
    Finding("parse_settings", "took the volume " + std::to_string(settings.volume));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckScript(text);
  // As a settings file with no variable set; then its first line as every
  // variable's value, over an empty file.
  CheckSettings(text, [](const char*) -> const char* { return nullptr; });
  g_value = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
  CheckSettings("", [](const char*) -> const char* { return g_value.c_str(); });
  return 0;
}
