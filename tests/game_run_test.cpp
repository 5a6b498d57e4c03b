// The game from start to end, headless: the start-up screen, the title and
// credits, the levels, every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/game.h"
#include "support/png.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
  int status = -1;
  std::vector<std::string> trace;
  std::string error;
  fs::path dir;
};

// The game headless in its folder, with the script there and its trace.
const Env kHeadless = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_TRACE", "run.trace"}};

// Runs the game headless in a directory of its own holding the data files
// named (all three unless told otherwise), with the script given.
GameRun RunGame(const std::string& name, const std::string& script,
                const std::vector<std::string>& files = kGameDataFiles,
                const std::function<void(const fs::path&)>& prepare = {}) {
  GameRun run;
  run.dir = GameFolder("game_" + name, files);
  std::ofstream(run.dir / "run.script") << script;
  if (prepare) prepare(run.dir);
  const int status = Child(StartIn(run.dir, GameProgram(), kHeadless)).wait();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.trace = Lines(ReadFile(run.dir / "run.trace"));
  run.error = ReadFile(run.dir / "run.err");
  return run;
}

// The texts written to the text screen, one piece a line, in order.
std::vector<std::string> Texts(const GameRun& run) {
  std::vector<std::string> texts;
  for (const std::string& line : run.trace) {
    const std::string event = Event(line);
    if (event.rfind("text ", 0) == 0) texts.push_back(event.substr(5));
  }
  return texts;
}

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& piece : pieces) all += piece.substr(1, piece.size() - 2);  // without the quotes
  return all;
}

// Start-up takes about 5.8 s; then the title fades in for about 3.7 s.
constexpr const char* kThroughTitleAndCredits =
    "15000 press enter\n15050 release enter\n"
    "25000 press enter\n25050 release enter\n";

TEST(StartUp, WritesItsStepsInOrderWithTheirWaits) {
  const GameRun run = RunGame("startup", "7000 snap startup.png\n7001 quit\n");
  const std::string all = Joined(Texts(run));
  const char* expected[] = {
      "  ZINDREL",
      " bytes free.\\r\\n",
      "Allocate internal memory...",
      " Ok\\r\\n",
      "12:00:00 current time.\\r\\n",
      "Loading maps...",
      " passed\\r\\n",
      "Initialize random values...",
      " random Ok!\\r\\n",
      "Initialize keyboard.....",
      " Ok\\r\\n",
      "Initialize interrupt.....",
      " Ok\\r\\n",
      "Load textures & sprites........",
      " Ok\\r\\n",
      "Loading SAPOG.VxD [..................................................]",
      " 100%\\r\\n",
      "Loading FUCKING.DLL [................................................]",
      " 100%\\r\\n",
      "*****AX: ",
      "*****DX: ",
      "*****DS: ",
      "Starting [......................................................]",
      " Let's GO!\\r\\n",
  };
  std::size_t at = 0;
  for (const char* piece : expected) {
    const std::size_t found = all.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << piece;
    at = found;
  }
  // The banner is one whole row: 80 characters, then the next text.
  const std::vector<std::string> texts = Texts(run);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].size(), 80u + 2u);
  // The closing brackets of the two loading lines stand in column 70.
  EXPECT_EQ(std::string("Loading SAPOG.VxD [").size() + 50 + 1, 70u);
  EXPECT_EQ(std::string("Loading FUCKING.DLL [").size() + 48 + 1, 70u);
}

TEST(StartUp, EachMissingFileGivesItsMessageAndEndsTheProgram) {
  const struct {
    const char* name;
    std::vector<std::string> files;
    const char* message;
  } cases[] = {
      {"no_sld", {"SLD1.DAT", "SLD2.DAT"}, " Error: SLD.DAT not found!\\r\\n"},
      {"no_sld1", {"SLD.DAT", "SLD2.DAT"}, " Error: SLD1.DAT not found!\\r\\n"},
      {"no_sld2", {"SLD.DAT", "SLD1.DAT"}, " Error: SLD2.DAT not found!\\r\\n"},
  };
  for (const auto& c : cases) {
    const GameRun run = RunGame(c.name, "60000 quit\n", c.files);
    EXPECT_EQ(run.status, 1) << c.name;
    const std::string all = Joined(Texts(run));
    EXPECT_NE(all.find(std::string("Load textures & sprites........") + c.message), std::string::npos) << c.name;
    EXPECT_EQ(all.find("SAPOG"), std::string::npos) << c.name << ": the start-up stops at the first failure";
    ASSERT_GE(run.trace.size(), 2u);
    EXPECT_EQ(Event(run.trace[run.trace.size() - 2]), "mode 0x03") << c.name << ": back in text mode";
    EXPECT_EQ(Event(run.trace.back()), "end") << c.name;
    EXPECT_NE(run.error.find("not found"), std::string::npos) << c.name << ": said on standard error too";
  }
}

// No file of the machine's may write over a picture: refused before anything
// is written, the picture left whole.
TEST(StartUp, TheMachinesFilesMayNotNameAPicture) {
  for (const char* setting : {"ZINDREL_TRACE", "ZINDREL_WAV", "ZINDREL_RECORD"}) {
    SCOPED_TRACE(setting);
    const fs::path dir = GameFolder(std::string("game_over_picture_") + setting);
    std::ofstream(dir / "run.script") << "60000 quit\n";
    const auto size = fs::file_size(dir / "SLD1.DAT");
    const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {setting, "./SLD1.DAT"}};
    const int status = Child(StartIn(dir, GameProgram(), env)).wait();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_EQ(fs::file_size(dir / "SLD1.DAT"), size);
    EXPECT_NE(ReadFile(dir / "run.err").find("names SLD1.DAT, the program's own file"), std::string::npos)
        << ReadFile(dir / "run.err");
  }
}

// A header that claims more pixels than the file's block holds would have
// the drawing read past the block: the file does not load. One that is not a
// regular file (a FIFO would hold the start-up in its open) cannot be opened
// as a picture: it is not found, as a folder of its name is.
TEST(StartUp, APictureHeaderLargerThanItsBlockIsALoadingErrorAndOneNotARegularFileIsNotFound) {
  const auto header = [](const char* file, std::string bytes) {
    return [=](const fs::path& dir) {
      std::fstream data(dir / file, std::ios::binary | std::ios::in | std::ios::out);
      data.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
  };
  const struct {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* message;
  } cases[] = {
      {"sld_ffff", header("SLD.DAT", "\xFF\xFF\xFF\xFF"), " File SLD.DAT loading error!\\r\\n"},
      {"sld1_one_row_more", header("SLD1.DAT", std::string("\x01\x26\x00\xC9", 4)),  // 294 x 201
       " File SLD1.DAT loading error!\\r\\n"},
      {"sld2_text", [](const fs::path& dir) { std::ofstream(dir / "SLD2.DAT") << "This is not a picture.\n"; },
       " File SLD2.DAT loading error!\\r\\n"},
      {"sld_fifo",
       [](const fs::path& dir) {
         fs::remove(dir / "SLD.DAT");
         ASSERT_EQ(mkfifo((dir / "SLD.DAT").c_str(), 0600), 0);
       },
       " Error: SLD.DAT not found!\\r\\n"},
      {"sld1_folder",
       [](const fs::path& dir) {
         fs::remove(dir / "SLD1.DAT");
         fs::create_directory(dir / "SLD1.DAT");
       },
       " Error: SLD1.DAT not found!\\r\\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GameRun run = RunGame(c.name, "60000 quit\n", {"SLD.DAT", "SLD1.DAT", "SLD2.DAT"}, c.prepare);
    EXPECT_EQ(run.status, 1);
    const std::string all = Joined(Texts(run));
    EXPECT_NE(all.find(c.message), std::string::npos) << all;
    EXPECT_EQ(all.find("SAPOG"), std::string::npos) << "the start-up stops at the first failure";
    ASSERT_GE(run.trace.size(), 2u);
    EXPECT_EQ(Event(run.trace[run.trace.size() - 2]), "mode 0x03");
    const std::string said = std::string(c.message).substr(0, std::string(c.message).find('!'));
    EXPECT_NE(run.error.find(said.substr(said.find_first_not_of(' '))), std::string::npos) << run.error;
  }
}

TEST(Flow, EscDuringALevelEndsTheProgram) {
  const GameRun run = RunGame("esc", std::string(kThroughTitleAndCredits) + "45000 press esc\n");
  EXPECT_EQ(run.status, 0);
  ASSERT_GE(run.trace.size(), 2u);
  EXPECT_EQ(Event(run.trace[run.trace.size() - 2]), "mode 0x03");
  EXPECT_LT(Time(run.trace.back()), 45000 + 4000) << "it ended after the fade-out, not by the script's timeout";
}

TEST(Flow, EscOnTheTitleOrCreditsGoesOnLikeEnter) {
  const GameRun run = RunGame("esc_title", "15000 press esc\n15050 release esc\n25000 press esc\n25050 release esc\n"
                                       "40000 snap level.png\n40001 quit\n");
  EXPECT_EQ(Event(run.trace.back()), "end");
  EXPECT_EQ(Event(run.trace[run.trace.size() - 2]), "quit") << "still running: in the first level";
  const Image level = ReadPng(run.dir / "level.png");
  EXPECT_EQ(level.width, 320);
}

TEST(Flow, AKeyHeldThroughTheCreditsEndsThatScreenAtOnce) {
  // Enter held from the title on (the levels ignore it): the credits fade in
  // and at once fade to white, so the first level is up some 2.7 s before a
  // run that taps Enter on the credits at 25 s. Both then show the same screen.
  const GameRun held = RunGame("held", "15000 press enter\n31000 snap early.png\n31001 quit\n");
  const GameRun tapped = RunGame("tapped", std::string(kThroughTitleAndCredits) +
                                           "31000 snap early.png\n34500 snap late.png\n34501 quit\n");
  const Image held_early = ReadPng(held.dir / "early.png");
  const Image tapped_early = ReadPng(tapped.dir / "early.png");
  const Image tapped_late = ReadPng(tapped.dir / "late.png");
  ASSERT_EQ(held_early.width, 320);
  EXPECT_EQ(held_early, tapped_late) << "the held run shows the level as the tapped one does later";
  EXPECT_NE(tapped_early, tapped_late) << "the tapped run is still fading in from white";
}

TEST(Flow, ADeathReplaysTheSameLevelFromItsStart) {
  // Dig beside the start, walk over the hole and fall in: it closes on him.
  const GameRun run = RunGame("death", std::string(kThroughTitleAndCredits) +
                                       "34000 snap first.png\n"
                                       "34100 press space\n34110 release space\n"
                                       "34800 press left\n34810 release left\n"
                                       "50000 snap second.png\n50001 quit\n");
  const Image first = ReadPng(run.dir / "first.png");
  const Image second = ReadPng(run.dir / "second.png");
  ASSERT_EQ(first.width, 320);
  EXPECT_EQ(first, second) << "the second attempt starts as the first did";
  int digs = 0;
  for (const std::string& line : run.trace) digs += Event(line) == "speaker 20.0";
  EXPECT_EQ(digs, 1);
}

// An interrupt, and a closed terminal (SIGHUP), stop the game as Ctrl+C does.
TEST(Flow, AnInterruptSignalLeavesThroughTheShutDown) {
  for (const auto& [signal_number, name] : {std::pair{SIGINT, "game_sigint"}, std::pair{SIGHUP, "game_sighup"}}) {
    SCOPED_TRACE(name);
    const fs::path dir = GameFolder(name);
    // A script that ends in ten days of virtual time (some seconds of an
    // idle title, headless): the title waits meanwhile.
    std::ofstream(dir / "run.script") << "864000000 quit\n";
    Child game(StartIn(dir, GameProgram(), kHeadless));
    ASSERT_GE(game.pid(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(game.pid(), signal_number);
    const int status = game.wait();
    EXPECT_TRUE(WIFEXITED(status)) << "ended by itself, not killed by the signal";
    const std::vector<std::string> trace = Lines(ReadFile(dir / "run.trace"));
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(Event(trace[trace.size() - 2]), "mode 0x03") << "text mode again";
    EXPECT_EQ(Event(trace.back()), "end");
    EXPECT_LT(Time(trace.back()), 864000000.0);
  }
}

// A trace cut off on its very last line, with no turn of the run left to
// end it early, still ends the run with the status of a lost file.
TEST(Flow, ATraceLostOnItsLastLineEndsWithStatusThree) {
  if (std::string(STRACE_PATH).empty()) GTEST_SKIP() << "no strace";
  const fs::path dir = GameFolder("game_last_line");
  std::ofstream(dir / "run.script") << "1000 quit\n";
  // strace's tracing leaves LeakSanitizer, where it is built in, unable to run.
  const std::string game = std::string("cd '") + dir.string() + "' && ASAN_OPTIONS=detect_leaks=0 " + STRACE_PATH +
                           " -f -o %s -e trace=write %s '" + GameProgram() +
                           "' --headless --script=run.script --trace=run.trace 2>run.err";
  const auto run = [&](const std::string& log, const std::string& inject) {
    std::string command = game;
    command.replace(command.find("%s"), 2, log);
    command.replace(command.find("%s"), 2, inject);
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run("writes.log", ""), 0) << ReadFile(dir / "run.err");
  int writes = 0;
  for (const std::string& line : Lines(ReadFile(dir / "writes.log"))) writes += line.find(" write(") != std::string::npos;
  ASSERT_GT(writes, 0);
  EXPECT_EQ(run("/dev/null", "-e inject=write:error=ENOSPC:when=" + std::to_string(writes)), 3);
  EXPECT_NE(ReadFile(dir / "run.err").find("zindrel: cannot write the trace run.trace in full"), std::string::npos)
      << ReadFile(dir / "run.err");
}

// Started with SIGHUP ignored (nohup), the game keeps it so: a closed
// terminal stops nothing, and Ctrl+C still does.
TEST(Flow, ASignalIgnoredAtTheStartStaysIgnored) {
  const fs::path dir = GameFolder("game_nohup");
  // Ten days of the machine's: some seconds of an idle title, headless, so
  // that the run is still on when the signals come.
  std::ofstream(dir / "run.script") << "864000000 quit\n";
  const std::string command = std::string("trap '' HUP; exec '") + GameProgram() + "'";
  Child game(StartIn(dir, "/bin/sh", kHeadless, {"-c", command}));
  ASSERT_GE(game.pid(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(game.pid(), SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(game.running()) << "stopped by the ignored signal";
  kill(game.pid(), SIGINT);
  const int status = game.wait();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(Event(Lines(ReadFile(dir / "run.trace")).back()), "end");
}

// The timeline of a route: its events, with times from the start of its
// level's attempt.
struct Route {
  std::vector<std::pair<double, std::string>> events;
  double last = 0;
};

Route ReadRoute(const std::string& name) {
  Route route;
  for (std::string line : Lines(ReadFile(fs::path(ROUTES_DIR) / name))) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    double ms = 0;
    std::string rest;
    if (!(words >> ms)) continue;
    std::getline(words, rest);
    route.events.emplace_back(ms, rest);
    route.last = std::max(route.last, ms);
  }
  return route;
}

int Count(const GameRun& run, const std::string& event) {
  int count = 0;
  for (const std::string& line : run.trace) count += Event(line) == event;
  return count;
}

TEST(Playthrough, FromStartUpThroughAllThreeLevelsToTheEnd) {
  // Each fade is 256 frames and a level's set-up waits one more: from the
  // Enter that ends the credits, or from the end of a level, to its
  // successor's first pass lie two fades and a frame. The routes start a
  // little later than that; waiting at the start of a level is harmless.
  constexpr double kFrame = 1000.0 / 70.086;
  constexpr double kTwoFades = 513 * kFrame;
  constexpr double kCompletion = 1500;  // the last climb and the tune, at most
  const int gold[3] = {26, 16, 28};
  std::string script = kThroughTitleAndCredits;
  double start = 25000 + kTwoFades + 100;
  int level = 0;
  for (const char* name : {"level1.script", "level2.script", "level3.script"}) {
    const Route route = ReadRoute(name);
    ASSERT_FALSE(route.events.empty()) << name;
    char line[64];
    std::snprintf(line, sizeof line, "%.3f snap level%d.png\n", start - 50, level + 1);
    script += line;
    for (const auto& [ms, what] : route.events) {
      std::snprintf(line, sizeof line, "%.3f", start + ms);
      script += line + what + "\n";
    }
    start += route.last + kCompletion + kTwoFades + 500;
    ++level;
  }
  const GameRun run = RunGame("playthrough", script);
  ASSERT_GE(run.trace.size(), 2u);
  EXPECT_EQ(Event(run.trace[run.trace.size() - 2]), "mode 0x03") << "back in text mode";
  EXPECT_EQ(Event(run.trace.back()), "end");
  EXPECT_EQ(Count(run, "quit"), 0) << "the program ended by itself after the third level";
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Count(run, "speaker 1000.2"), gold[0] + gold[1] + gold[2]) << "a tone for every gold";
  EXPECT_EQ(Count(run, "speaker 900.5"), 3 + 3) << "each exit's first note and each tune's first note";
  EXPECT_EQ(Count(run, "speaker 906.7"), 3) << "each exit's last note";
  EXPECT_EQ(Count(run, "speaker 940.3"), 3) << "each completion tune's last step";
  for (int i = 1; i <= 3; ++i) {
    const Image snap = ReadPng(run.dir / ("level" + std::to_string(i) + ".png"));
    EXPECT_EQ(snap.width, 320) << "level " << i << " was on the screen";
  }
}

// A rewind goes back 5 s of machine time (to the power-on at most) and the
// run goes on from there as if it had never gone further: the picture there
// is the one shown 5 s before, what the script holds after the rewind comes
// as much later, and the run's recording, played, is that run.
TEST(Rewind, GoesBackFiveSecondsAndTheRunGoesOnFromThere) {
  constexpr double kLevel = 25000 + 513 * 1000.0 / 70.086 + 100;  // the first level's first pass
  std::string walk = kThroughTitleAndCredits;
  for (const auto& [ms, what] : ReadRoute("level1.script").events) {
    if (ms > 6000) break;
    char at[32];
    std::snprintf(at, sizeof at, "%.3f", kLevel + ms);
    walk += at + what + "\n";
  }
  const struct {
    const char* name;
    std::string script;  // before the rewind
    double rewind_at;
  } cases[] = {
      {"rewind_walking", walk, kLevel + 6000},
      {"rewind_start_up", "", 3000},  // within the first 5 s: back to the power-on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double back_to = std::max(0.0, c.rewind_at - 5000);
    const auto at = [](double ms) { return std::to_string(ms) + " "; };
    // The same run with nothing after the moment gone back to.
    std::string before;
    for (const std::string& line : Lines(c.script)) {
      if (std::stod(line) <= back_to) before += line + "\n";
    }
    const GameRun plain =
        RunGame(std::string(c.name) + "_plain", before + at(back_to + 400.5) + "snap there.png\n" + at(back_to + 401) + "quit\n");
    const double later = c.rewind_at - back_to;  // what the script holds after the rewind comes this much earlier
    const GameRun rewound = [&] {
      const std::string script = c.script + at(c.rewind_at) + "rewind\n" + at(c.rewind_at + 400.5) +
                                 "snap there.png\n" + at(c.rewind_at + 1400.5) + "snap on.png\n" +
                                 at(c.rewind_at + 1401) + "quit\n";
      GameRun run;
      run.dir = GameFolder(std::string("game_") + c.name);
      std::ofstream(run.dir / "run.script") << script;
      const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"},
                       {"ZINDREL_TRACE", "run.trace"}, {"ZINDREL_RECORD", "run.record"}};
      const int status = Child(StartIn(run.dir, GameProgram(), env)).wait();
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      run.trace = Lines(ReadFile(run.dir / "run.trace"));
      return run;
    }();
    ASSERT_EQ(rewound.status, 0);
    EXPECT_EQ(ReadPng(rewound.dir / "there.png"), ReadPng(plain.dir / "there.png"));
    // The trace begins again with the run: up to the moment gone back to it
    // is the plain run's, line for line, and it ends as much earlier.
    ASSERT_GE(rewound.trace.size(), 2u);
    EXPECT_NEAR(Time(rewound.trace.back()), c.rewind_at + 1401 - later, 0.01);
    std::vector<std::string> up_to;
    for (const std::string& line : plain.trace) {
      if (Time(line) <= back_to) up_to.push_back(line);
    }
    ASSERT_GE(rewound.trace.size(), up_to.size());
    EXPECT_EQ(std::vector<std::string>(rewound.trace.begin(), rewound.trace.begin() + up_to.size()), up_to);
    // Its recording is the run as it went: played, the same picture later on.
    const std::string record = ReadFile(rewound.dir / "run.record");
    EXPECT_EQ(record.find("rewind"), std::string::npos) << record;
    const GameRun replayed = RunGame(std::string(c.name) + "_replayed",
                                     record + at(c.rewind_at + 1400.5 - later) + "snap on.png\n" +
                                         at(c.rewind_at + 1401 - later) + "quit\n");
    EXPECT_EQ(ReadPng(replayed.dir / "on.png"), ReadPng(rewound.dir / "on.png"));
  }
}

// A line at the rewind's own moment, after it in the script, comes after
// the rewind as every later line does: 5 s earlier, played and recorded.
// Where the rewind is refused, it plays at its moment, as recorded.
TEST(Rewind, ALineAtTheRewindsMomentComesAfterIt) {
  const std::string script = "3000 press space\n3005 release space\n7000 rewind\n7000 press left\n"
                             "7500 release left\n9000 quit\n";
  const fs::path dir = GameFolder("game_rewind_same_moment");
  std::ofstream(dir / "run.script") << script;
  const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_RECORD", "run.record"}};
  const int status = Child(StartIn(dir, GameProgram(), env)).wait();
  ASSERT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  const std::string record = ReadFile(dir / "run.record");
  EXPECT_NE(record.find("\n2000.000000 press left\n2500.000000 release left\n"), std::string::npos) << record;

  const fs::path refused = GameFolder("game_rewind_same_moment_refused");
  std::ofstream(refused / "run.script") << script;
  const std::string command = "cd '" + refused.string() + "' && '" + GameProgram() +
                              "' --headless --script=run.script --trace=run.trace --record=/dev/stdout 2>run.err"
                              " | cat > run.record";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_NE(ReadFile(refused / "run.err").find("no rewind while"), std::string::npos);
  EXPECT_NE(ReadFile(refused / "run.trace").find("\n7000.000 key 0xe0\n"), std::string::npos)
      << "the press at its moment";
  EXPECT_NE(ReadFile(refused / "run.record").find("\n7000.000000 press left\n"), std::string::npos);
}

// A rewound run goes on with the keys the player holds as it is asked
// for: a key held at the moment gone back to and let go since goes up
// there, one pressed since and still held goes down there, one held through
// stays down; the recording holds what was played.
TEST(Rewind, TheRunGoesOnWithTheKeysThePlayerHolds) {
  const struct {
    const char* name;
    const char* script;
    const char* recorded;  // the keys, from the rewind on
  } cases[] = {
      {"let_go_since", "500 press left\n4500 release left\n6600 rewind\n8000 quit\n",
       "500.000000 press left\n1600.000000 release left\n"},
      {"pressed_since", "3000 press left\n6600 rewind\n9000 release left\n10000 quit\n",
       "start 1997-03-14 12:00:00 zindrel-" ZINDREL_VERSION "\n1600.000000 press left\n4000.000000 release left\n"},
      {"held_through", "500 press left\n6600 rewind\n9000 release left\n10000 quit\n",
       "500.000000 press left\n4000.000000 release left\n"},
      // Keys with no name, as their bytes: right Ctrl let go since, right
      // Alt pressed since and held, each one key of two bytes.
      {"raw_bytes",
       "2500 press 0xe0\n2500 press 0x1d\n3000 press 0xe0\n3000 press 0x38\n3500 release 0xe0\n3500 release 0x1d\n"
       "6000 rewind\n8000 release 0xe0\n8000 release 0x38\n9000 quit\n",
       "zindrel-" ZINDREL_VERSION "\n1000.000000 press 0xe0\n1000.000000 press 0x38\n3000.000000 release 0xe0\n"
       "3000.000000 release 0x38\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = GameFolder(std::string("game_rewind_keys_") + c.name);
    std::ofstream(dir / "run.script") << c.script;
    const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_RECORD", "run.record"}};
    ASSERT_EQ(Child(StartIn(dir, GameProgram(), env)).wait(), 0) << ReadFile(dir / "run.err");
    const std::string record = ReadFile(dir / "run.record");
    EXPECT_TRUE(record.ends_with(c.recorded)) << record;
  }
}

// A game continued goes on with no key held: the player comes back to it
// holding none, whatever was held as it was left.
TEST(Continue, AKeyHeldAsTheGameWasLeftGoesUpThere) {
  const fs::path dir = GameFolder("game_continue_held_key");
  fs::create_directories(dir / "state" / "zindrel");
  std::ofstream(dir / "state" / "zindrel" / "continue.record")
      << "0.000000 start 1997-03-14 12:00:00 zindrel-" ZINDREL_VERSION "\n500.000000 press left\n2000.000000 left\n";
  const Env env = {{"ZINDREL_VIDEO", "headless"}, {"XDG_STATE_HOME", (dir / "state").string()},
                   {"ZINDREL_RECORD", "run.record"}, {"ZINDREL_TRACE", "run.trace"}};
  ASSERT_EQ(Child(StartIn(dir, GameProgram(), env, {"--continue"})).wait(), 0) << ReadFile(dir / "run.err");
  EXPECT_TRUE(ReadFile(dir / "run.record").ends_with("500.000000 press left\n2000.000000 release left\n"))
      << ReadFile(dir / "run.record");
  EXPECT_NE(ReadFile(dir / "run.trace").find("\n2000.000 key 0xe0\n2001.000 key 0xcb\n"), std::string::npos)
      << ReadFile(dir / "run.trace");
}

// Rewinds at one moment each go back 5 s; what comes after one at the
// power-on stays at the power-on: its recording plays.
TEST(Rewind, EachGoesBackAndNothingComesBeforeThePowerOn) {
  const GameRun three = RunGame("rewind_three", "20000 rewind\n20000 rewind\n20000 rewind\n40000 quit\n");
  ASSERT_FALSE(three.trace.empty());
  EXPECT_NEAR(Time(three.trace.back()), 25000, 0.01) << "gone back three times";

  const fs::path dir = GameFolder("game_rewind_at_power_on");
  std::ofstream(dir / "run.script") << "0 rewind\n0 press left\n5000 quit\n";
  const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_RECORD", "run.record"}};
  ASSERT_EQ(Child(StartIn(dir, GameProgram(), env)).wait(), 0);
  const std::string record = ReadFile(dir / "run.record");
  EXPECT_NE(record.find("\n0.000000 press left\n"), std::string::npos) << record;
  const Env replay = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.record"}};
  EXPECT_EQ(Child(StartIn(dir, GameProgram(), replay)).wait(), 0) << ReadFile(dir / "run.err");
}

// A file on a pipe cannot begin again with a rewound run: the rewind is
// not taken, said in one line, and the file holds the one run.
TEST(Rewind, NotTakenWhileAFileGoesToAPipe) {
  for (const auto& [option, said] : {std::pair{"--wav=/dev/stdout", "the sound goes to a pipe"},
                                     std::pair{"--trace=/dev/stdout", "the trace goes to a pipe"}}) {
    SCOPED_TRACE(option);
    const fs::path dir = GameFolder("game_rewind_pipe");
    std::ofstream(dir / "run.script") << "3000 press space\n3005 release space\n7000 rewind\n9000 quit\n";
    // The game's own status, past the pipe's end.
    const std::string command = "cd '" + dir.string() + "' && { '" + GameProgram() +
                                "' --headless --script=run.script " + option +
                                " 2>run.err; echo $? > status; } | cat > piped";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "status"), "0\n") << ReadFile(dir / "run.err");
    EXPECT_EQ(ReadFile(dir / "run.err"), std::string("zindrel: no rewind while ") + said + "\n");
    const std::string piped = ReadFile(dir / "piped");
    ASSERT_FALSE(piped.empty());
    if (piped.rfind("RIFF", 0) == 0) {
      EXPECT_EQ(piped.find("RIFF", 4), std::string::npos) << "a second header";
      continue;
    }
    double last = 0;
    for (const std::string& line : Lines(piped)) {
      EXPECT_GE(Time(line), last) << line;
      last = Time(line);
    }
    EXPECT_NEAR(last, 9000, 0.01);
  }
}

// A scripted run's recording holds the keys its script gave: played, it is
// the same run, trace line for line.
TEST(Recording, AScriptedRunsRecordingPlaysTheSameRun) {
  constexpr double kLevel = 25000 + 513 * 1000.0 / 70.086 + 100;  // the first level's first pass
  std::string keys = kThroughTitleAndCredits;
  for (const auto& [ms, what] : ReadRoute("level1.script").events) {
    if (ms > 3000) break;
    keys += std::to_string(kLevel + ms) + what + "\n";
  }
  const std::string end = std::to_string(kLevel + 3500) + " quit\n";
  const fs::path dir = GameFolder("game_recorded");
  std::ofstream(dir / "run.script") << keys << end;
  Env env = kHeadless;
  env.emplace_back("ZINDREL_RECORD", "run.record");
  const int status = Child(StartIn(dir, GameProgram(), env)).wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "run.err");
  const GameRun replayed = RunGame("recorded_replayed", ReadFile(dir / "run.record") + end);
  ASSERT_EQ(replayed.status, 0) << replayed.error;
  const std::vector<std::string> trace = Lines(ReadFile(dir / "run.trace"));
  EXPECT_GT(Count(replayed, "key 0x1c"), 0) << "the script's keys were not recorded";
  EXPECT_EQ(replayed.trace, trace);
}

// What the run writes never changes the run: the same script with its sound
// written too is the same run, trace line for line, over hours of play (a
// writer's moment of its own once shifted a key by a microsecond after
// about 85 minutes).
TEST(Recording, TheSoundWrittenChangesNothingOfTheRun) {
  std::string script = "15000 press enter\n15050 release enter\n25000 press enter\n25050 release enter\n";
  const char* const keys[] = {"left", "right", "space", "left", "right"};
  int t = 34000;
  for (int i = 0; t < 5100000; t += 700, ++i) {
    script += std::to_string(t) + " press " + keys[i % 5] + "\n";
    script += std::to_string(t + 60) + " release " + keys[i % 5] + "\n";
  }
  script += std::to_string(t) + " quit\n";
  const GameRun plain = RunGame("sound_plain", script);
  ASSERT_EQ(plain.status, 0) << plain.error;
  const fs::path dir = GameFolder("game_sound_written");
  std::ofstream(dir / "run.script") << script;
  Env env = kHeadless;
  env.emplace_back("ZINDREL_WAV", "/dev/null");  // its moments, without its gigabyte
  ASSERT_EQ(Child(StartIn(dir, GameProgram(), env)).wait(), 0) << ReadFile(dir / "run.err");
  const std::vector<std::string> sounded = Lines(ReadFile(dir / "run.trace"));
  ASSERT_GT(plain.trace.size(), 29000u);
  EXPECT_EQ(sounded, plain.trace);
}

}  // namespace
