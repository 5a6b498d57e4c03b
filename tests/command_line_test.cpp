// The command lines, as a user types them: --help and --version of all
// three programs, the game's options over its variables, and the game of
// the build tree started from any folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bmp_writer.h"
#include "support/child.h"
#include "support/files.h"
#include "support/game.h"
#include "support/png.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

struct Ran {
  int status = -1;
  std::string out, err;
};

// The program in `dir` with nothing of the user's environment (no display,
// no settings, no variables) but those given, as NAME=VALUE words; its
// standard output read back, or sent to `lost` (a device, "&-" closed).
Ran RunIn(const fs::path& dir, const std::string& program, const std::string& variables,
          const std::string& words, const std::string& lost = "") {
  const std::string out = lost.empty() ? "run.out" : lost;
  const std::string command = "cd '" + dir.string() + "' && env -i HOME='" + dir.string() + "' XDG_CONFIG_HOME='" +
                              dir.string() + "' XDG_STATE_HOME='" + dir.string() + "' " + variables + " '" +
                              program + "' " + words + " >" + out + " 2>run.err";
  const int status = std::system(command.c_str());
  Ran run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (lost.empty()) run.out = ReadFile(dir / out);
  run.err = ReadFile(dir / "run.err");
  return run;
}

fs::path Folder(const std::string& name) { return GameFolder("cli_" + name, {}); }

TEST(CommandLine, HelpAndVersionOfAllThreeNeedNoDisplay) {
  struct Case {
    const char* name;
    const char* program;
    const char* words;
    std::string out;  // all of standard output; "usage": what the program alone prints
  };
  const Case cases[] = {
      {"game --help", GameProgram(), "--help", "Usage: zindrel [OPTION]...\n"},
      {"game -h", GameProgram(), "-h", "Usage: zindrel [OPTION]...\n"},
      {"game --version", GameProgram(), "--version", "zindrel " ZINDREL_VERSION "\n"},
      {"game --help after an option", GameProgram(), "--scale=2 --help", "Usage: zindrel [OPTION]...\n"},
      {"PIXCARVE --help", PIXCARVE_BIN, "--help", "usage"},
      {"PIXCARVE --version", PIXCARVE_BIN, "--version", "PIXCARVE " ZINDREL_VERSION "\n"},
      {"BYTEWEAVE --help", BYTEWEAVE_BIN, "--help", "usage"},
      {"BYTEWEAVE --version", BYTEWEAVE_BIN, "--version", "BYTEWEAVE " ZINDREL_VERSION "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder("help");
    const Ran run = RunIn(dir, c.program, "ZINDREL_TRACE=run.trace", c.words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (c.out == "usage") {
      const Ran alone = RunIn(dir, c.program, "", "");
      EXPECT_EQ(alone.status, 0);
      EXPECT_FALSE(alone.out.empty());
      EXPECT_EQ(run.out, alone.out);
    } else if (c.out.back() == '\n' && c.out.find("Usage") == 0) {
      EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_FALSE(fs::exists(dir / "run.trace")) << "the machine was switched on";
    // Words that could not be written are not an answer given.
    for (const char* lost : {"/dev/full", "&-"}) {
      SCOPED_TRACE(lost);
      const Ran full = RunIn(dir, c.program, "", c.words, lost);
      EXPECT_EQ(full.status, 1);
      // Each says it under its own name, as Linux programs do.
      const std::string name = std::string(c.name).substr(0, std::string(c.name).find(' '));
      EXPECT_EQ(full.err.rfind((name == "game" ? "zindrel" : name) + ": write error", 0), 0u) << full.err;
    }
  }
}

// The game's options over its variables, and what it refuses: one line
// naming it, the hint for an option, status 2, nothing written.
TEST(CommandLine, TheGamesOptionsWinAndAWrongOneIsRefused) {
  struct Case {
    const char* name;
    const char* variables;
    std::string words;
    int status;
    const char* written;  // a file the run leaves, or nullptr
    const char* said;     // in the first line on standard error, or nullptr for nothing said
    bool hint;            // the second line: where to read of the options
  };
  const Case cases[] = {
      {"the option's trace, not the variable's", "ZINDREL_VIDEO=headless ZINDREL_TRACE=variable.trace",
       "--script run.script --trace=option.trace", 0, "option.trace", nullptr, false},
      {"--headless over ZINDREL_VIDEO=window, with no display", "ZINDREL_VIDEO=window",
       "--headless --script=run.script --trace run.trace", 0, "run.trace", nullptr, false},
      {"no display and no --headless: the one line", "ZINDREL_VIDEO=window",
       "--script=run.script --trace run.trace", 1, "run.trace", "no display", false},
      {"a scale out of range", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace", "--scale=0", 2, nullptr,
       "--scale: '0' is not a whole number from 1 to 6", true},
      {"an unknown option", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace", "--zoom=2", 2, nullptr,
       "'--zoom'", true},
      {"a word", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace", "level2", 2, nullptr, "'level2'", true},
      {"a value missing", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace", "--volume", 2, nullptr,
       "--volume needs a value", true},
      {"a key bound twice by a variable", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace ZINDREL_KEY_DIG=Left",
       "", 2, nullptr, "zindrel: Left is bound twice", false},
      {"a key bound twice by an option", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace", "--key-pause=Space",
       2, nullptr, "Space is bound twice", true},
      {"a bad variable under a good option", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace ZINDREL_SCALE=9",
       "--scale=2", 2, nullptr, "ZINDREL_SCALE: '9'", false},
      {"a word longer than any line of a file", "ZINDREL_VIDEO=headless ZINDREL_TRACE=run.trace",
       "--scale=" + std::string(70000, '7'), 2, nullptr, "--scale: '7777", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = GameFolder(std::string("cli_options_") + std::to_string(&c - cases));
    std::ofstream(dir / "run.script") << "100 quit\n";
    const Ran run = RunIn(dir, GameProgram(), c.variables, c.words);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.written) {
      EXPECT_TRUE(fs::exists(dir / c.written));
    }
    for (const char* file : {"variable.trace", "run.trace"}) {
      if (!c.written || std::string(c.written) != file) {
        EXPECT_FALSE(fs::exists(dir / file)) << file;
      }
    }
    const std::vector<std::string> lines = Lines(run.err);
    if (!c.said) {
      EXPECT_TRUE(lines.empty()) << run.err;
      continue;
    }
    ASSERT_EQ(lines.size(), c.hint ? 2u : 1u) << run.err;
    EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].rfind("zindrel: ", 0), 0u) << lines[0];
    if (c.hint) {
      EXPECT_EQ(lines[1], "Try 'zindrel --help' for the options.");
    }
  }
}

// No file the game writes may write over what it plays or the pictures it
// reads, wherever they lie: refused in one line, the file as it was.
TEST(CommandLine, WhatTheGamePlaysAndReadsIsNotWrittenOver) {
  const std::string recording = "0 start 1997-03-14 12:00:00 zindrel-" ZINDREL_VERSION "\n3000 press space\n";
  const std::string pictures = fs::path(GameProgram()).parent_path() / "SLD.DAT";
  const struct {
    const char* name;
    std::string words;
    std::string file;  // as the run is given it, from its folder
    const char* said;
  } cases[] = {
      {"a recording watched", "--replay=run.rec --trace=run.rec", "run.rec", "names the recording"},
      {"two outputs, one through a link to the other not made yet",
       "--script=run.script --trace=new.trace --record=link.trace", "new.trace", "name one file"},
      {"the game kept", "--continue --wav=zindrel/continue.record", "zindrel/continue.record",
       "names the game kept to continue"},
      {"a recording watched and the game kept: one run plays", "--replay=run.rec --continue --record=run.rec",
       "run.rec", "a recording to watch and the game kept to continue cannot both be given"},
      {"the pictures beside the program", "--script=run.script --trace=" + pictures, pictures,
       "the program's own file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder(std::string("played_") + std::to_string(&c - cases));
    std::ofstream(dir / "run.script") << "100 quit\n";
    std::ofstream(dir / "run.rec") << recording;
    fs::create_directories(dir / "zindrel");
    std::ofstream(dir / "zindrel" / "continue.record") << recording;
    fs::create_symlink("new.trace", dir / "link.trace");
    const std::string before = ReadFile(dir / c.file);
    const Ran run = RunIn(dir, GameProgram(), "", "--headless " + c.words);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / c.file), before) << "written over";
  }
}

// The kept game's folder is $XDG_STATE_HOME's only where that is an
// absolute path; a relative one is not used: ~/.local/state's is.
TEST(CommandLine, ARelativeStateFolderIsNotUsed) {
  const fs::path dir = Folder("state_folder");
  fs::create_directories(dir / "rel" / "zindrel");
  std::ofstream(dir / "rel" / "zindrel" / "continue.record") << "not a recording\n";
  fs::create_directories(dir / "home" / ".local" / "state" / "zindrel");
  std::ofstream(dir / "home" / ".local" / "state" / "zindrel" / "continue.record")
      << "0 start 1997-03-14 12:00:00 zindrel-" ZINDREL_VERSION "\n3000 left\n";
  const std::string command = "cd '" + dir.string() + "' && env -i HOME='" + (dir / "home").string() +
                              "' XDG_STATE_HOME=rel '" + GameProgram() +
                              "' --headless --continue --trace=run.trace 2>run.err";
  const int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  EXPECT_EQ(ReadFile(dir / "run.err"), "");
}

// Started with its standard streams closed, a program's messages go
// nowhere, never into the first file it opens (its trace).
TEST(CommandLine, MessagesWithStandardErrorClosedGoIntoNoFile) {
  const struct {
    const char* name;
    std::string command;
    int status;
  } cases[] = {
      {"the game, a snap that cannot be written", "'" + std::string(GameProgram()) + "' --headless --script=run.script",
       3},
      {"PIXCARVE, no display", "ZINDREL_SCRIPT=run.script '" PIXCARVE_BIN "' run.bmp", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder("closed_stderr");
    std::ofstream(dir / "run.script") << "100 snap no_folder/run.png\n200 quit\n";
    WriteBytes(dir / "run.bmp", BmpBytes(CountingPicture(1, 1)));
    const std::string command = "cd '" + dir.string() + "' && env -i HOME='" + dir.string() +
                                "' ZINDREL_TRACE=run.trace " + c.command + " >/dev/null 2>&-";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
    const std::string trace = ReadFile(dir / "run.trace");
    EXPECT_NE(trace.find(" end\n"), std::string::npos) << trace;
    for (const char* name : {"zindrel:", "PIXCARVE:"}) EXPECT_EQ(trace.find(name), std::string::npos) << trace;
  }
}

// The game as the build made it, started from a folder that has nothing of
// it: the pictures beside the program are its own.
TEST(CommandLine, TheBuildTreesGameFindsItsPicturesFromAnyFolder) {
  const fs::path dir = Folder("elsewhere");
  std::ofstream(dir / "run.script") << "8000 snap title.png\n8001 quit\n";
  const Ran run = RunIn(dir, GameProgram(), "", "--headless --script=run.script --trace=run.trace");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string trace = ReadFile(dir / "run.trace");
  EXPECT_EQ(trace.find("not found"), std::string::npos);
  EXPECT_NE(trace.find("mode 0x13"), std::string::npos);
  const Image title = ReadPngFile(dir / "title.png").image;
  EXPECT_EQ(title.width, 320);
  EXPECT_EQ(title.height, 200);
}

// ---- keys of one's own, in a window ----

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string Xdotool(const std::string& display, const std::string& arguments) {
  const std::string command = "DISPLAY=" + display + " '" + XDOTOOL_BIN + "' " + arguments + " 2>/dev/null";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The bytes the keyboard controller delivered, in order.
std::vector<std::string> KeyBytes(const fs::path& trace) {
  std::vector<std::string> bytes;
  for (const std::string& line : Lines(ReadFile(trace))) {
    const std::string event = Event(line);
    if (event.rfind("key ", 0) == 0) bytes.push_back(event.substr(4));
  }
  return bytes;
}

// Keys bound by a variable and by options: each host key typed in the
// window reaches the program as the PC key it is bound to (the trace's key
// lines), a key bound to nothing as itself, and a window key rebound does
// what the window's key did while its old key goes to the program.
// The game in a window on an X server of its own, with nothing of the
// user's: its window found and given the keyboard.
struct WindowRun {
  std::string display;
  std::unique_ptr<Child> server, game;
  std::string window;
  fs::path dir;

  void Launch(const std::string& name, const char* screen, const Env& settings,
              const std::vector<std::string>& words) {
    server = std::make_unique<Child>(StartXvfb(display, screen));
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    dir = GameFolder("cli_" + name);
    Env env;
    for (const char* variable : {"ZINDREL_SCRIPT", "ZINDREL_RECORD", "ZINDREL_WAV", "ZINDREL_FULLSCREEN",
                                 "ZINDREL_SCALE", "ZINDREL_PAUSE_ON_FOCUS_LOSS", "ZINDREL_TEST_GAMEPAD",
                                 "XDG_PICTURES_DIR"}) {
      env.emplace_back(variable, std::nullopt);
    }
    for (const auto& [variable, value] : std::vector<std::pair<std::string, std::string>>{
             {"HOME", dir.string()}, {"XDG_CONFIG_HOME", dir.string()}, {"XDG_STATE_HOME", dir.string()},
             {"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
             {"ASAN_OPTIONS", "detect_leaks=0"}, {"ZINDREL_VIDEO", "window"}, {"ZINDREL_TRACE", "run.trace"}}) {
      env.emplace_back(variable, value);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    game = std::make_unique<Child>(StartIn(dir, GameProgram(), env, words));
    ASSERT_TRUE(WaitFor(
        [&] {
          window = Xdotool(display, "search --onlyvisible --name '^Zindrel'");
          return !window.empty() || !game->running();
        },
        60s))
        << "no window";
    ASSERT_FALSE(window.empty()) << ReadFile(dir / "run.err");
    window = window.substr(0, window.find('\n'));
    Xdotool(display, "windowfocus --sync " + window);
  }
};

// Keys bound by a variable and by options: each host key typed in the
// window reaches the program as the PC key it is bound to (the trace's key
// lines), a key bound to nothing as itself, and a window key rebound does
// what the window's key did while its old key goes to the program.
TEST(Keys, ABoundKeyReachesTheProgramAsThePcKeyItStandsFor) {
  if (std::string(XDOTOOL_BIN).empty()) GTEST_SKIP() << "no xdotool";
  WindowRun run;
  ASSERT_NO_FATAL_FAILURE(run.Launch("keys", "1280x1024x24", {{"ZINDREL_KEY_DIG", "A"}},
                                     {"--key-left=J, Keypad 4", "--key-pause", "F9"}));
  const std::string& display = run.display;
  const std::string& window = run.window;
  const fs::path& dir = run.dir;

  struct Step {
    const char* keys;  // for xdotool key
    std::vector<std::string> bytes;
    const char* title;  // the window's title after it, or nullptr
  };
  const Step steps[] = {
      {"a", {"0x39", "0xb9"}, nullptr},                          // A digs: Space
      {"j", {"0xe0", "0x4b", "0xe0", "0xcb"}, nullptr},          // J: the left arrow
      {"KP_Left", {"0xe0", "0x4b", "0xe0", "0xcb"}, nullptr},    // the keypad's 4 too: the arrow, not itself
      {"Left", {"0xe0", "0x4b", "0xe0", "0xcb"}, nullptr},       // bound to nothing now: itself
      {"b", {"0x30", "0xb0"}, nullptr},                          // never bound: itself
      {"F9", {}, "Zindrel (paused)"},                            // the pause's own key
      {"F9", {}, "Zindrel"},                                     // and on again: no byte of F9 came
      {"ctrl+p", {"0x1d", "0x19", "0x9d", "0x99"}, "Zindrel"},  // the pause's old key is the program's
  };
  std::size_t seen = KeyBytes(dir / "run.trace").size();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    Xdotool(display, std::string("key ") + step.keys);
    if (step.title) {
      EXPECT_TRUE(WaitFor([&] { return Xdotool(display, "getwindowname " + window) == step.title; }, 10s))
          << Xdotool(display, "getwindowname " + window);
    }
    // A key of the program's follows (held still, the machine takes none):
    // nothing the step gave comes after it.
    if (std::string(step.title ? step.title : "") == "Zindrel (paused)") continue;
    Xdotool(display, "key b");
    std::vector<std::string> want = step.bytes;
    want.insert(want.end(), {"0x30", "0xb0"});
    std::vector<std::string> got;
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::vector<std::string> bytes = KeyBytes(dir / "run.trace");
          got.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(seen, bytes.size())), bytes.end());
          return got.size() >= want.size();
        },
        10s));
    EXPECT_EQ(got, want);
    seen += got.size();
  }
}

// The window is never larger than the screen: the largest scale that fits,
// said once on standard error where it is not the one asked for.
TEST(Window, NeverLargerThanTheScreen) {
  if (std::string(XDOTOOL_BIN).empty()) GTEST_SKIP() << "no xdotool";
  struct Case {
    const char* name;
    const char* screen;
    const char* scale;
    const char* size;  // as xdotool gives it
    const char* said;  // the one line, or nullptr for nothing said
  };
  const Case cases[] = {
      {"scale 6 on a small screen", "800x600x24", "6", "640x480",
       "zindrel: scale 6 does not fit the screen (800 x 600 usable); the window takes scale 2"},
      {"scale 2 fits", "800x600x24", "2", "640x480", nullptr},
      {"scale 4 on a large one", "1600x1200x24", "4", "1280x960", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(run.Launch("screen", c.screen, {{"ZINDREL_SCALE", c.scale}}, {}));
    const std::string geometry = Xdotool(run.display, "getwindowgeometry " + run.window);
    EXPECT_NE(geometry.find(std::string("Geometry: ") + c.size), std::string::npos) << geometry;
    const std::vector<std::string> said = Lines(ReadFile(run.dir / "run.err"));
    if (c.said) {
      EXPECT_EQ(said, std::vector<std::string>{c.said});
    } else {
      EXPECT_TRUE(said.empty()) << said.front();
    }
  }
}

// While paused the window shows the picture dimmed, PAUSED in white across
// its middle, in a window and in full screen; the pause over, the picture
// is the program's again.
TEST(Window, APauseDimsThePictureAndSaysPaused) {
  if (std::string(XDOTOOL_BIN).empty() || std::string(IMPORT_BIN).empty()) GTEST_SKIP() << "no xdotool or import";
  struct Case {
    const char* name;
    Env settings;
    int top;  // where the picture begins in the window, 4:3 in the middle
  };
  const Case cases[] = {
      {"in a window", {{"ZINDREL_SCALE", "2"}}, 0},
      {"in full screen", {{"ZINDREL_FULLSCREEN", "yes"}}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(run.Launch("pause", "1280x1024x24", c.settings, {}));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(run.dir / "run.trace").find("Allocate") != std::string::npos; }, 30s));
    const auto shot = [&](const char* name) {
      const fs::path path = run.dir / name;
      const std::string command =
          "DISPLAY=" + run.display + " '" + IMPORT_BIN + "' -window " + run.window + " '" + path.string() + "'";
      return std::system(command.c_str()) == 0 ? ReadPngFile(path).image : Image{};
    };
    // The banner's blue, two pixels into the top row of the text screen.
    const auto banner = [&](const Image& image) { return At(image, 2, c.top + 4); };
    const auto white_in_middle = [&](const Image& image) {
      int white = 0;
      for (int y = image.height / 2 - 20; y < image.height / 2 + 20; ++y) {
        for (int x = image.width / 2 - 150; x < image.width / 2 + 150; ++x) white += At(image, x, y) == Rgb{255, 255, 255};
      }
      return white;
    };
    Image before;
    ASSERT_TRUE(WaitFor([&] { return banner(before = shot("before.png")).b > 100; }, 10s)) << banner(before);
    Xdotool(run.display, "key Pause");
    ASSERT_TRUE(WaitFor([&] { return Xdotool(run.display, "getwindowname " + run.window) == "Zindrel (paused)"; }, 10s));
    Image paused;
    EXPECT_TRUE(WaitFor([&] { return white_in_middle(paused = shot("paused.png")) > 1000; }, 10s))
        << white_in_middle(paused) << " white pixels in the middle";
    const Rgb was = banner(before), dim = banner(paused);
    EXPECT_NEAR(dim.b, was.b / 2, 2) << was << " then " << dim;
    Xdotool(run.display, "key Pause");
    ASSERT_TRUE(WaitFor([&] { return Xdotool(run.display, "getwindowname " + run.window) == "Zindrel"; }, 10s));
    Image after;
    EXPECT_TRUE(WaitFor([&] { return banner(after = shot("after.png")) == was; }, 10s)) << banner(after);
  }
}

}  // namespace
