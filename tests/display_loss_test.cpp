// The game in a window on an X server of its own, and the display taken away
// under it: the server ended (while the game runs, or while SDL starts), the
// client's connection killed, the window destroyed by another client. Each
// must end the game at once with its one line and a failure status, the
// machine switched off as on any way out.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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

// The local socket of X display `number`: the abstract one, which Xlib
// tries first, or the file.
sockaddr_un DisplaySocket(int number, bool abstract, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size());
  return address;
}

// An X server that ends while SDL starts, the same way every time: a display
// of its own that passes each connection's opening to the real server and its
// answer back, and then hangs up, so that the program's very next request,
// still within SDL's start-up (in Xlib's XOpenDisplay itself), finds the
// server gone.
class HangingUpDisplay {
 public:
  explicit HangingUpDisplay(const std::string& server) : server_(std::atoi(server.c_str() + 1)) {
    for (int number = 900; number < 1000 && listener_ < 0; ++number) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      socklen_t length = 0;
      const sockaddr_un address = DisplaySocket(number, true, length);
      if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0) {
        listener_ = fd;
        name_ = ":" + std::to_string(number);
      } else if (fd >= 0) {
        close(fd);
      }
    }
    if (listener_ < 0 || pipe(stop_) != 0) return;
    thread_ = std::thread([this] { Serve(); });
  }
  ~HangingUpDisplay() {
    if (thread_.joinable()) {
      (void)!write(stop_[1], "", 1);
      thread_.join();
    }
    for (const int fd : {listener_, stop_[0], stop_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  HangingUpDisplay(const HangingUpDisplay&) = delete;
  HangingUpDisplay& operator=(const HangingUpDisplay&) = delete;

  // Empty when it could not listen.
  const std::string& name() const { return name_; }
  // How many connections it saw open and then hung up on.
  int hung_up() const { return hung_up_; }

 private:
  void Serve() {
    for (;;) {
      pollfd waits[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (Open(client)) ++hung_up_;
      close(client);
    }
  }

  // The connection's opening passed on both ways; true once the server's
  // whole answer has reached the client.
  bool Open(int client) {
    int server = -1;
    for (const bool abstract : {true, false}) {
      socklen_t length = 0;
      const sockaddr_un address = DisplaySocket(server_, abstract, length);
      server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(server, reinterpret_cast<const sockaddr*>(&address), length) == 0) break;
      close(server);
      server = -1;
    }
    if (server < 0) return false;
    std::string from_client, from_server;
    std::optional<std::size_t> answer;  // its length, once its header is in
    bool whole = false;
    while (!whole) {
      pollfd waits[] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(waits, 3, -1) < 0 || waits[2].revents != 0) break;
      char buffer[4096];
      if (waits[0].revents != 0) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0 || write(server, buffer, static_cast<std::size_t>(got)) != got) break;
        from_client.append(buffer, static_cast<std::size_t>(got));
      }
      if (waits[1].revents != 0) {
        const ssize_t got = read(server, buffer, sizeof buffer);
        if (got <= 0 || write(client, buffer, static_cast<std::size_t>(got)) != got) break;
        from_server.append(buffer, static_cast<std::size_t>(got));
      }
      // The answer's header: its length in 4-byte units at byte 6, in the
      // byte order the client named first ('l' little-endian, 'B' big).
      if (!answer && from_server.size() >= 8 && !from_client.empty()) {
        const auto low = static_cast<unsigned char>(from_server[from_client[0] == 'B' ? 7 : 6]);
        const auto high = static_cast<unsigned char>(from_server[from_client[0] == 'B' ? 6 : 7]);
        answer = 8 + 4 * static_cast<std::size_t>(low | high << 8);
      }
      whole = answer && from_server.size() >= *answer;
    }
    close(server);
    return whole;
  }

  int server_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string name_;
  std::thread thread_;
  std::atomic<int> hung_up_{0};
};

enum class Loss { kServerEndsAsSdlStarts, kServerEnds, kClientKilled, kWindowDestroyed };

struct Case {
  const char* name;
  Loss loss;
  const char* line;  // all of standard error
};

const Case kCases[] = {
    // Before the program's own handlers were there, Xlib's ended it in
    // silence, with an empty trace.
    {"ServerEndsAsSdlStarts", Loss::kServerEndsAsSdlStarts, "zindrel: the display was lost"},
    {"ServerEnds", Loss::kServerEnds, "zindrel: the display was lost"},
    {"ClientKilled", Loss::kClientKilled, "zindrel: the display was lost"},
    {"WindowDestroyed", Loss::kWindowDestroyed, "zindrel: the display was lost (the window was destroyed)"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DisplayLoss : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayLoss, EndsTheGameAtOnceWithOneLineAndTheMachineSwitchedOff) {
  const Case& c = GetParam();
  const bool at_start = c.loss == Loss::kServerEndsAsSdlStarts;
  if ((c.loss == Loss::kClientKilled || c.loss == Loss::kWindowDestroyed) && std::string(XDOTOOL_BIN).empty()) {
    GTEST_SKIP() << "no xdotool";
  }

  std::string display;
  Child server(StartXvfb(display, "1024x768x24"));
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  std::optional<HangingUpDisplay> hanging_up;
  if (at_start) {
    hanging_up.emplace(display);
    ASSERT_FALSE(hanging_up->name().empty()) << "no display number free for the one that hangs up";
  }

  const fs::path dir = GameFolder("display_loss_" + std::string(c.name));
  const auto launched = Clock::now();
  Child game(StartIn(dir, GameProgram(),
                     {{"DISPLAY", at_start ? hanging_up->name() : display},
                      {"SDL_VIDEODRIVER", "x11"},
                      {"SDL_AUDIODRIVER", "dummy"},  // a device to open and close, with nothing to complain of
                      {"ZINDREL_VIDEO", "window"},
                      // The game it keeps, and the settings, the test's own, not the user's.
                      {"XDG_STATE_HOME", (dir / "state").string()},
                      {"XDG_CONFIG_HOME", dir.string()},
                      {"ZINDREL_TRACE", "run.trace"},
                      {"ZINDREL_WAV", "run.wav"},
                      {"ZINDREL_SCRIPT", std::nullopt},
                      {"ZINDREL_RECORD", std::nullopt}}));
  ASSERT_GE(game.pid(), 0);

  // The trace comes from the program, after its window is made; a second of
  // it has the window drawn and the machine waiting in it.
  while (!at_start && LastTime(Lines(ReadFile(dir / "run.trace"))) < 1000.0) {
    ASSERT_TRUE(game.running()) << "the game ended before running: " << ReadFile(dir / "run.err");
    ASSERT_LT(Clock::now() - launched, 60s) << "the game did not start";
    std::this_thread::sleep_for(20ms);
  }

  if (c.loss == Loss::kServerEnds) {
    ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  } else if (!at_start) {
    const std::string command = "DISPLAY=" + display + " '" + XDOTOOL_BIN + "' search --name '^Zindrel$' " +
                                (c.loss == Loss::kClientKilled ? "windowkill" : "windowclose");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // As the program starts, the display goes with its first connection.
  const auto lost = at_start ? launched : Clock::now();

  int status = 0;
  ASSERT_TRUE(game.wait_for(2s, status)) << "still running 2 s after the display went";
  if (at_start) {
    EXPECT_EQ(hanging_up->hung_up(), 1) << "connections opened and hung up on";
  }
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
