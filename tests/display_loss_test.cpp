// The game in a window on an X server of its own, and the display taken away
// under it: the server ended, the client's connection killed, the window
// destroyed by another client. Each must end the game at once with its one
// line and a failure status, the machine switched off as on any way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/game.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The machine time of a trace's last line, in ms; -1 for none.
double LastTime(const std::vector<std::string>& trace) { return trace.empty() ? -1.0 : Time(trace.back()); }

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

enum class Loss { kServerEnds, kClientKilled, kWindowDestroyed };

struct Case {
  const char* name;
  Loss loss;
  const char* line;  // all of standard error
};

const Case kCases[] = {
    {"ServerEnds", Loss::kServerEnds, "zindrel: the display was lost"},
    {"ClientKilled", Loss::kClientKilled, "zindrel: the display was lost"},
    {"WindowDestroyed", Loss::kWindowDestroyed, "zindrel: the display was lost (the window was destroyed)"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DisplayLoss : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayLoss, EndsTheGameAtOnceWithOneLineAndTheMachineSwitchedOff) {
  const Case& c = GetParam();
  if (c.loss != Loss::kServerEnds && std::string(XDOTOOL_BIN).empty()) GTEST_SKIP() << "no xdotool";

  std::string display;
  Child server(StartXvfb(display, "1024x768x24"));
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const fs::path dir = GameFolder("display_loss_" + std::string(c.name));
  Child game(StartIn(dir, GameProgram(),
                     {{"DISPLAY", display},
                      {"SDL_VIDEODRIVER", "x11"},
                      {"SDL_AUDIODRIVER", "dummy"},  // a device to open and close, with nothing to complain of
                      {"ZINDREL_VIDEO", "window"},
                      {"ZINDREL_TRACE", "run.trace"},
                      {"ZINDREL_WAV", "run.wav"},
                      {"ZINDREL_SCRIPT", std::nullopt},
                      {"ZINDREL_RECORD", std::nullopt}}));
  ASSERT_GE(game.pid(), 0);

  // The trace comes from the program, after its window is made; a second of
  // it has the window drawn and the machine waiting in it.
  const auto started = Clock::now();
  while (LastTime(Lines(ReadFile(dir / "run.trace"))) < 1000.0) {
    ASSERT_TRUE(game.running()) << "the game ended before running: " << ReadFile(dir / "run.err");
    ASSERT_LT(Clock::now() - started, 60s) << "the game did not start";
    std::this_thread::sleep_for(20ms);
  }

  if (c.loss == Loss::kServerEnds) {
    ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  } else {
    const std::string command = "DISPLAY=" + display + " '" + XDOTOOL_BIN + "' search --name '^Zindrel$' " +
                                (c.loss == Loss::kClientKilled ? "windowkill" : "windowclose");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const auto lost = Clock::now();

  int status = 0;
  ASSERT_TRUE(game.wait_for(2s, status)) << "still running 2 s after the display went";
  const auto ended = Clock::now() - lost;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status;
  const std::string error = ReadFile(dir / "run.err");
  EXPECT_EQ(error, std::string(c.line) + "\n");
  EXPECT_EQ(error.find("X connection"), std::string::npos) << "Xlib's own words";
  EXPECT_EQ(error.find("X Error"), std::string::npos) << "Xlib's own words";

  // What a power-off does: the trace's end, the sound file closed whole.
  const std::vector<std::string> trace = Lines(ReadFile(dir / "run.trace"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().substr(trace.back().find(' ') + 1), "end");
  const std::string wav = ReadFile(dir / "run.wav");
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(U32At(wav, 4), wav.size() - 8) << "RIFF size";
  EXPECT_EQ(U32At(wav, 40), wav.size() - 44) << "data size";
  std::printf("ended %.0f ms after the display went\n",
              std::chrono::duration<double, std::milli>(ended).count());
}

INSTANTIATE_TEST_SUITE_P(Window, DisplayLoss, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
