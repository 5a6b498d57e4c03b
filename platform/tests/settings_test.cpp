#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> g_variables;
const char* Variable(const char* name) {
  const auto found = g_variables.find(name);
  return found == g_variables.end() ? nullptr : found->second.c_str();
}

TEST(Settings, TheFileThenTheVariablesEachCheckedByName) {
  struct Case {
    const char* name;
    std::string file;
    std::map<std::string, std::string> variables;
    bool ok;
    const char* error_has;  // the setting it names
    pc::Settings expected;
  };
  const pc::Settings defaults{};
  const Case cases[] = {
      {"nothing given: the defaults", "", {}, true, "", defaults},
      {"the file, with comments and spaces",
       "# mine\n  fullscreen = yes\nscale=5\r\ninteger_scaling = on  # crisp\nvolume = 40\npause_on_focus_loss = no\n"
       "capture = my run.mkv # kept\n",
       {}, true, "", {true, 5, true, 40, false, "my run.mkv"}},
      {"a variable wins over the file", "scale = 2\nvolume = 10\ncapture = a.mkv\n",
       {{"ZINDREL_SCALE", "6"}, {"ZINDREL_CAPTURE", "b.webm"}}, true, "", {false, 6, false, 10, true, "b.webm"}},
      {"a scale of 7", "", {{"ZINDREL_SCALE", "7"}}, false, "ZINDREL_SCALE", defaults},
      {"a volume that is no number", "volume = loud\n", {}, false, "volume", defaults},
      {"a flag that is neither", "", {{"ZINDREL_FULLSCREEN", "maybe"}}, false, "ZINDREL_FULLSCREEN", defaults},
      {"an unknown name in the file", "zoom = 2\n", {}, false, "'zoom'", defaults},
      {"a line without =", "fullscreen\n", {}, false, "line 1", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_variables = c.variables;
    pc::Settings got;
    std::string error;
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
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
  }
}

}  // namespace
