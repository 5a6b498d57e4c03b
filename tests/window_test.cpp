// The window's own features, each on an X server of the test's own (no
// window manager) with the real programs: the gamepad (SDL's virtual one,
// attached by the game itself through ZINDREL_TEST_GAMEPAD), the pause by
// the Pause key and by a lost focus, the volume and the mute, the screenshot
// key, full screen and the window's size; and bad settings refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "support/child.h"
#include "support/files.h"
#include "support/game.h"
#include "support/png.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The machine time of the first trace line that is `event`; -1 for none.
double TimeOf(const std::vector<std::string>& trace, const std::string& event) {
  for (const std::string& line : trace) {
    if (Event(line) == event) return Time(line);
  }
  return -1;
}

// The bytes the keyboard controller delivered, in order.
std::vector<std::string> KeyBytes(const std::vector<std::string>& trace) {
  std::vector<std::string> bytes;
  for (const std::string& line : trace) {
    const std::string event = Event(line);
    if (event.rfind("key ", 0) == 0) bytes.push_back(event.substr(4));
  }
  return bytes;
}

// 16-bit little-endian samples.
std::vector<std::int16_t> Samples(const std::string& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

int Peak(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(int{s}));
  return peak;
}

// Polls until `done` holds or `limit` passes.
bool WaitFor(const std::function<bool()>& done, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A folder of the test's own with the game's pictures in it.
fs::path Folder(const std::string& name) { return GameFolder("window_" + name); }

// Runs `program` in `dir`, in a window on `display` (headless when display
// is empty), standard error to run.err. Nothing of the user's reaches it: no
// settings file, no settings in the environment, no pictures folder.
pid_t Start(const fs::path& dir, const std::string& display, const char* program, const Env& env,
            const std::vector<std::string>& args = {}) {
  Env all;
  for (const char* name : {"ZINDREL_SCRIPT", "ZINDREL_TRACE", "ZINDREL_WAV", "ZINDREL_RECORD", "ZINDREL_FULLSCREEN",
                           "XDG_STATE_HOME",
                           "ZINDREL_SCALE", "ZINDREL_INTEGER_SCALING", "ZINDREL_VOLUME",
                           "ZINDREL_PAUSE_ON_FOCUS_LOSS", "ZINDREL_TEST_GAMEPAD", "XDG_PICTURES_DIR"}) {
    all.emplace_back(name, std::nullopt);
  }
  all.emplace_back("HOME", dir.string());
  all.emplace_back("XDG_CONFIG_HOME", dir.string());
  if (display.empty()) {
    all.emplace_back("ZINDREL_VIDEO", "headless");
  } else {
    all.emplace_back("DISPLAY", display);
    all.emplace_back("SDL_VIDEODRIVER", "x11");
    all.emplace_back("SDL_AUDIODRIVER", "dummy");
    all.emplace_back("ZINDREL_VIDEO", "window");
    // A sanitized build: the system's D-Bus and SDL's own libraries keep
    // some memory to the end, which is theirs, not a fault of ours.
    all.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
  }
  all.insert(all.end(), env.begin(), env.end());
  return StartIn(dir, program, all, args);
}

// xdotool on the test's display; its standard output, trimmed.
std::string Xdotool(const std::string& display, const std::string& arguments, int* status = nullptr) {
  const std::string command = "DISPLAY=" + display + " '" + XDOTOOL_BIN + "' " + arguments + " 2>/dev/null";
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int result = pclose(pipe);
    if (status) *status = result;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A program in a window on a server of its own.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(XDOTOOL_BIN).empty()) GTEST_SKIP() << "no xdotool";
    server_ = std::make_unique<Child>(StartXvfb(display_, "1280x1024x24"));
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  // Starts it and waits for its window, which then has the keyboard.
  void Launch(const fs::path& dir, const char* program, const Env& env, const std::vector<std::string>& args = {}) {
    dir_ = dir;
    program_ = std::make_unique<Child>(Start(dir, display_, program, env, args));
    ASSERT_TRUE(WaitFor(
        [&] {
          // Only the window shown: the game may make one and replace it while it starts.
          window_ = Xdotool(display_, "search --onlyvisible --name '^Zindrel'");
          return !window_.empty() || !program_->running();
        },
        60s))
        << "no window";
    ASSERT_FALSE(window_.empty()) << "ended before its window showed: " << ReadFile(dir / "run.err");
    window_ = window_.substr(0, window_.find('\n'));
    Focus(window_);
  }

  void Focus(const std::string& window) { Xdotool(display_, "windowfocus --sync " + window); }
  void FocusElsewhere() { Xdotool(display_, "search --maxdepth 0 '' windowfocus"); }  // the root window
  void Keys(const std::string& keys) { Xdotool(display_, "key " + keys); }
  std::string Title() { return Xdotool(display_, "getwindowname " + window_); }
  bool TitleBecomes(const std::string& title, Clock::duration limit = 10s) {
    return WaitFor([&] { return Title() == title; }, limit);
  }
  std::vector<std::string> Trace() { return Lines(ReadFile(dir_ / "run.trace")); }
  bool TraceHas(const std::string& event) {
    return WaitFor([&] { return TimeOf(Trace(), event) >= 0; }, 30s);
  }
  // The program asked to stop (as by Ctrl+C): its status.
  int Stop() {
    kill(program_->pid(), SIGTERM);
    int status = 0;
    if (!program_->wait_for(10s, status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The run's recording (dir/run.record) played headless up to the window
  // trace's shut-down gives that trace, line for line but the window's own.
  void ExpectTheRecordingReplaysTheTrace(const fs::path& dir, const std::vector<std::string>& trace) {
    ASSERT_GE(trace.size(), 3u);
    const fs::path replay = dir / "replay";
    fs::create_directories(replay);
    PutGameData(replay);
    std::ofstream(replay / "run.script") << ReadFile(dir / "run.record")
                                          << std::to_string(Time(trace[trace.size() - 3]) + 0.5) << " quit\n";
    Child headless(
        Start(replay, "", GameProgram(), {{"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_TRACE", "run.trace"}}));
    int status = 0;
    ASSERT_TRUE(headless.wait_for(60s, status));
    std::vector<std::string> played = Lines(ReadFile(replay / "run.trace"));
    std::vector<std::string> shown(trace.begin(), trace.end() - 2);  // up to the shut-down
    std::erase_if(shown, [](const std::string& l) { return Event(l) == "frame"; });
    ASSERT_GE(played.size(), shown.size());
    played.resize(shown.size());
    EXPECT_EQ(played, shown);
  }

  std::string display_;
  std::unique_ptr<Child> server_;
  std::unique_ptr<Child> program_;
  std::string window_;
  fs::path dir_;
};

// ---- the gamepad ----

// One command of the virtual pad (SDL's numbering: axis 0 is the left stick
// across, 1 down; button 0 is the south one, 4 Back, 6 Start, 13 D-pad
// left) and the bytes the keyboard controller must deliver for it.
struct PadStep {
  const char* command;
  std::vector<std::string> bytes;
};

const PadStep kPadSteps[] = {
    {"axis 0 -20000", {"0xe0", "0x4b"}},  // past half the travel: left goes down
    {"axis 0 -14000", {}},                // back in between: still held
    {"axis 0 -8000", {"0xe0", "0xcb"}},   // below a third: up
    {"axis 0 -14000", {}},                // in between again, from the middle: nothing
    {"axis 0 32767", {"0xe0", "0x4d"}},   // right
    {"axis 0 0", {"0xe0", "0xcd"}},
    {"axis 1 30000", {"0xe0", "0x50"}},                  // down
    {"axis 1 -30000", {"0xe0", "0xd0", "0xe0", "0x48"}},  // straight over to up
    {"axis 1 0", {"0xe0", "0xc8"}},
    {"button 13 1", {"0xe0", "0x4b"}},  // the D-pad's left
    {"axis 0 -32768", {}},              // and the stick too: one key
    {"button 13 0", {}},                // the stick still holds it
    {"axis 0 0", {"0xe0", "0xcb"}},
    {"button 0 1", {"0x39"}},  // south: Space
    {"button 0 0", {"0xb9"}},
    {"button 6 1", {"0x1c"}},  // Start: Enter
    {"button 6 0", {"0x9c"}},
    {"button 4 1", {"0x01"}},  // Back: Esc
    {"button 4 0", {"0x81"}},
    {"button 1 1", {}},  // east: nothing
    {"button 1 0", {}},
    {"button 0 1", {"0x39"}},  // the last: nothing more came after the east button
    {"button 0 0", {"0xb9"}},
};

TEST_F(WindowTest, TheGamepadTypesTheKeysItStandsForAndARecordingReplaysThem) {
  const fs::path dir = Folder("gamepad");
  std::ofstream pad(dir / "pad.txt");
  // Comments and blank lines, as the machine's other files take them.
  pad << "# the steps of the table, one a line\n\n";
  std::vector<std::string> expected;
  constexpr double kFirst = 1500, kStep = 150;  // ms of machine time
  double at = kFirst;
  for (const PadStep& step : kPadSteps) {
    pad << at << " " << step.command << "  # " << step.bytes.size() << " bytes\n";
    expected.insert(expected.end(), step.bytes.begin(), step.bytes.end());
    at += kStep;
  }
  pad.close();
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(),
                                 {{"ZINDREL_TEST_GAMEPAD", "pad.txt"}, {"ZINDREL_TRACE", "run.trace"},
                                  {"ZINDREL_RECORD", "run.record"}}));
  ASSERT_TRUE(WaitFor([&] { return KeyBytes(Trace()).size() >= expected.size(); }, 60s)) << KeyBytes(Trace()).size();
  std::this_thread::sleep_for(300ms);  // time for a byte too many
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(KeyBytes(Trace()), expected);

  // What the recording holds plays the same bytes headless.
  std::ofstream(dir / "run.record", std::ios::app) << at + 500 << " quit\n";
  const fs::path replay = dir / "replay";
  fs::create_directories(replay);
  PutGameData(replay);
  Child headless(
      Start(replay, "", GameProgram(), {{"ZINDREL_SCRIPT", "../run.record"}, {"ZINDREL_TRACE", "run.trace"}}));
  int status = 0;
  ASSERT_TRUE(headless.wait_for(60s, status));
  EXPECT_EQ(KeyBytes(Lines(ReadFile(replay / "run.trace"))), expected) << ReadFile(replay / "run.err");

  // A time the clock cannot hold is refused, not converted, before any
  // file of the run's is written over.
  for (const char* line : {"1e300 button 0 1\n", "-5 button 0 1\n"}) {
    SCOPED_TRACE(line);
    std::ofstream(dir / "bad_pad.txt") << line;
    std::ofstream(dir / "earlier.trace") << "an earlier run's\n";
    Child refused(Start(dir, display_, GameProgram(),
                        {{"ZINDREL_TEST_GAMEPAD", "bad_pad.txt"}, {"ZINDREL_TRACE", "earlier.trace"}}));
    ASSERT_TRUE(refused.wait_for(20s, status));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(ReadFile(dir / "run.err").find("bad_pad.txt: line 1 has a time out of range"), std::string::npos)
        << ReadFile(dir / "run.err");
    EXPECT_EQ(ReadFile(dir / "earlier.trace"), "an earlier run's\n");
  }
}

// ---- the pause, the volume and the mute, on the speaker probe ----

// The probe waits for a key, then sounds 440 Hz for 500 ms and 1000 Hz for
// 300 ms. The pause comes during the first tone; SDL's disk driver writes
// what the device plays.
enum class Hold { kNone, kPauseKey, kFocus, kFocusNotPausing };

struct SoundCase {
  const char* name;
  Hold hold;
  const char* volume;
  bool mute;
};

const SoundCase kSoundCases[] = {
    {"PausedByThePauseKey", Hold::kPauseKey, "50", false},
    {"PausedByLosingTheFocus", Hold::kFocus, "100", false},
    {"FocusLostWithoutPausing", Hold::kFocusNotPausing, "100", false},
    {"Muted", Hold::kNone, "100", true},
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class Sound : public WindowTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(Sound, ThePauseStopsTheClockAndTheSpeakerAndTheDevicePlaysAtItsVolume) {
  const SoundCase& c = GetParam();
  const fs::path dir = Folder(std::string("sound_") + c.name);
  Env env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "device.raw"}, {"ZINDREL_TRACE", "run.trace"},
             {"ZINDREL_WAV", "run.wav"},  {"ZINDREL_VOLUME", c.volume}};
  if (c.hold == Hold::kFocusNotPausing) env.emplace_back("ZINDREL_PAUSE_ON_FOCUS_LOSS", "no");
  ASSERT_NO_FATAL_FAILURE(Launch(dir, SOUND_PROBE, env));
  if (c.mute) {
    Keys("ctrl+m");
    ASSERT_TRUE(TitleBecomes("Zindrel (muted)")) << Title();
  }
  // A held down: the pause lets it go at once, as a keyboard would.
  Xdotool(display_, "keydown a");
  ASSERT_TRUE(TraceHas("speaker 440.1"));

  if (c.hold == Hold::kPauseKey || c.hold == Hold::kFocus) {
    if (c.hold == Hold::kPauseKey) Keys("Pause");
    if (c.hold == Hold::kFocus) FocusElsewhere();
    ASSERT_TRUE(TitleBecomes("Zindrel (paused)")) << Title();
    const std::vector<std::string> before = Trace();
    Keys("b");  // never reaches the program
    Xdotool(display_, "keyup a");
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Trace(), before) << "the machine ran on while paused";
    EXPECT_TRUE(program_->running());
    if (c.hold == Hold::kPauseKey) Keys("Pause");
    if (c.hold == Hold::kFocus) Focus(window_);
    EXPECT_TRUE(TitleBecomes("Zindrel")) << Title();
  } else {
    Xdotool(display_, "keyup a");
    if (c.hold == Hold::kFocusNotPausing) {
      FocusElsewhere();
      EXPECT_FALSE(TitleBecomes("Zindrel (paused)", 500ms));
    }
  }

  int status = 0;
  ASSERT_TRUE(program_->wait_for(30s, status)) << "the probe did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << ReadFile(dir / "run.err");
  const std::vector<std::string> trace = Trace();
  const double first = TimeOf(trace, "speaker 440.1");
  const double second = TimeOf(trace, "speaker 1000.2");
  ASSERT_GE(second, 0) << "the second tone never came";
  // The program's 500 ms went on where they stopped: a pause of 2 s in them
  // is not in its time.
  EXPECT_LT(second - first, 1500) << "machine time ran through the pause";
  // The program heard A go down and up once, and Ctrl around the M of the
  // mute: nothing of Pause, M or what was typed while paused.
  const std::vector<std::string> bytes = KeyBytes(trace);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), "0x9e"), 1);
  for (const std::string& byte : bytes) {
    EXPECT_TRUE(byte == "0x1e" || byte == "0x9e" || byte == "0x1d" || byte == "0x9d") << byte;
  }

  const std::vector<std::int16_t> device = Samples(ReadFile(dir / "device.raw"));
  const std::string wav = ReadFile(dir / "run.wav");
  ASSERT_GT(wav.size(), 44u);
  const int full = Peak(Samples(wav.substr(44)));
  ASSERT_GT(full, 0) << "the sound file holds the tones whatever the device does";
  const double sounding = static_cast<double>(std::count_if(device.begin(), device.end(),
                                                            [](std::int16_t s) { return s != 0; })) /
                          48000;
  if (c.mute) {
    EXPECT_EQ(sounding, 0) << "the muted device sounded";
    return;
  }
  // 0.8 s of tones; a speaker sounding through the pause adds its 2 s.
  EXPECT_GT(sounding, 0.6);
  EXPECT_LT(sounding, 1.4);
  EXPECT_NEAR(static_cast<double>(Peak(device)) / full, std::atof(c.volume) / 100, 0.03)
      << "the device at its volume, the sound file at full";
}

INSTANTIATE_TEST_SUITE_P(Window, Sound, ::testing::ValuesIn(kSoundCases),
                         [](const ::testing::TestParamInfo<SoundCase>& param) { return std::string(param.param.name); });

// ---- the screenshot key ----

TEST_F(WindowTest, PrintScreenSavesThePictureAsAHeadlessSnapShowsIt) {
  const fs::path dir = Folder("screenshot");
  fs::create_directories(dir / "pictures");
  ASSERT_NO_FATAL_FAILURE(
      Launch(dir, GameProgram(), {{"ZINDREL_TRACE", "run.trace"}, {"XDG_PICTURES_DIR", "pictures"}}));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  std::this_thread::sleep_for(7s);  // the title fades in for about 3.7 s, then stands still
  Keys("Print");
  Keys("Print");
  ASSERT_TRUE(WaitFor([&] { return Lines(ReadFile(dir / "run.err")).size() >= 2; }, 10s)) << ReadFile(dir / "run.err");
  EXPECT_EQ(Title(), "Zindrel");
  EXPECT_EQ(KeyBytes(Trace()), std::vector<std::string>{}) << "the key reached the program";
  EXPECT_EQ(Stop(), 0);
  std::vector<std::string> names;
  for (const std::string& line : Lines(ReadFile(dir / "run.err"))) {
    const std::string said = "zindrel: screenshot saved as pictures/";
    ASSERT_EQ(line.rfind(said, 0), 0u) << line;
    names.push_back(line.substr(said.size()));
  }
  ASSERT_EQ(names.size(), 2u);

  const fs::path headless = Folder("screenshot_headless");
  std::ofstream(headless / "snap.script") << "12000 snap title.png\n12001 quit\n";
  Child snapping(Start(headless, "", GameProgram(), {{"ZINDREL_SCRIPT", "snap.script"}}));
  int status = 0;
  ASSERT_TRUE(snapping.wait_for(60s, status));
  const Image snap = ReadPng(headless / "title.png");
  ASSERT_EQ(snap.width, 320);

  EXPECT_NE(names[0], names[1]);
  for (const std::string& name : names) {
    // zindrel-YYYY-MM-DD-HH-MM-SS.png, and -2 for a second one that second
    EXPECT_EQ(name.rfind("zindrel-20", 0), 0u) << name;
    EXPECT_GE(name.size(), std::string("zindrel-2026-12-24-12-40-05.png").size()) << name;
    EXPECT_EQ(ReadPng(dir / "pictures" / name), snap) << name;
  }
  if (names[0].size() == names[1].size() - 2) {
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "-2.png") << "the second within one second";
  }
}

// ---- full screen and the window's size ----

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;  // width 0: the whole window
};

struct GeometryCase {
  const char* name;
  Env env;
  std::vector<const char*> keys;
  // Then what another client does to the window: xdotool commands, WINDOW
  // standing for its id.
  std::vector<const char*> by_others;
  int x, y, width, height;  // the window on the 1280 x 1024 screen; x -1: wherever it stands
  Rect picture;             // in the window, on black
};

const GeometryCase kGeometryCases[] = {
    {"ThreeTimesByDefault", {}, {}, {}, -1, -1, 960, 720, {}},
    {"TheScaleSetsTheSize", {{"ZINDREL_SCALE", "2"}}, {}, {}, -1, -1, 640, 480, {}},
    {"AltEnterFillsTheScreen", {}, {"alt+Return"}, {}, 0, 0, 1280, 1024, {0, 32, 1280, 960}},
    {"AltEnterTwiceBringsTheWindowBack", {}, {"alt+Return", "alt+Return"}, {}, -1, -1, 960, 720, {}},
    {"StartsInFullScreen", {{"ZINDREL_FULLSCREEN", "yes"}}, {}, {}, 0, 0, 1280, 1024, {0, 32, 1280, 960}},
    {"FromFullScreenToTheWindow", {{"ZINDREL_FULLSCREEN", "yes"}, {"ZINDREL_SCALE", "1"}}, {"alt+Return"}, {}, -1,
     -1, 320, 240, {}},
    // 320 x 200 by 4 and 5 is within 15 % of 4:3; in 960 x 720 no pair is, and 3 by 3 it is.
    {"IntegerScalingInFullScreen", {{"ZINDREL_FULLSCREEN", "yes"}, {"ZINDREL_INTEGER_SCALING", "yes"}}, {}, {}, 0,
     0, 1280, 1024, {0, 12, 1280, 1000}},
    {"IntegerScalingInTheWindow", {{"ZINDREL_INTEGER_SCALING", "yes"}}, {}, {}, -1, -1, 960, 720, {0, 60, 960, 600}},
    // At scale 1 the text screen the game starts on is larger than the
    // window, and is made smaller; the title then stands at its own size.
    {"IntegerScalingAtScale1", {{"ZINDREL_SCALE", "1"}, {"ZINDREL_INTEGER_SCALING", "yes"}}, {}, {}, -1, -1, 320,
     240, {0, 20, 320, 200}},
    // A window shrunk below the picture: no whole factor fits, and the
    // picture is made smaller into the 4:3 rectangle, 266 x 200 (its rows
    // as they are, so that each point of the capture still shows a pixel
    // of the picture's, and not a mix of two).
    {"IntegerScalingInAShrunkenWindow", {{"ZINDREL_INTEGER_SCALING", "yes"}}, {}, {"windowsize WINDOW 300 200"}, -1,
     -1, 300, 200, {17, 0, 266, 200}},
    // Hidden and shown again while the game runs on (the focus it loses
    // does not pause it here), the title standing still: the window's
    // pixels are gone and must all be drawn again.
    {"ShownAgainAfterBeingHidden", {{"ZINDREL_PAUSE_ON_FOCUS_LOSS", "no"}}, {},
     {"windowunmap --sync WINDOW", "windowmap --sync WINDOW"}, -1, -1, 960, 720, {}},
    // Here the game draws into the window's own pixels; SDL's renderers,
    // as a machine with a graphics device uses them, must show the same.
    {"SdlsSoftwareRenderer", {{"SDL_RENDER_DRIVER", "software"}}, {"alt+Return"}, {}, 0, 0, 1280, 1024,
     {0, 32, 1280, 960}},
    {"OpenGlRenderer", {{"SDL_RENDER_DRIVER", "opengl"}}, {}, {}, -1, -1, 960, 720, {}},
};

void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

class Geometry : public WindowTest, public ::testing::WithParamInterface<GeometryCase> {};

// The share of points of a window's capture that show what they should:
// the picture's pixel there, the picture stretched over `where`; black
// around it.
double Likeness(const Image& capture, const Image& picture, Rect where) {
  if (where.width == 0) where = Rect{0, 0, capture.width, capture.height};
  constexpr int kGrid = 32;
  int alike = 0;
  for (int gy = 0; gy < kGrid; ++gy) {
    for (int gx = 0; gx < kGrid; ++gx) {
      const int x = (2 * gx + 1) * capture.width / (2 * kGrid);
      const int y = (2 * gy + 1) * capture.height / (2 * kGrid);
      const bool inside = x >= where.x && x < where.x + where.width && y >= where.y && y < where.y + where.height;
      const int px = (x - where.x) * picture.width / where.width;
      const int py = (y - where.y) * picture.height / where.height;
      int worst = 0;
      for (int channel = 0; channel < 3; ++channel) {
        const int a = capture.rgb[3 * (static_cast<std::size_t>(y) * capture.width + x) + channel];
        const int b = inside ? picture.rgb[3 * (static_cast<std::size_t>(py) * picture.width + px) + channel] : 0;
        worst = std::max(worst, std::abs(a - b));
      }
      alike += worst <= 40;
    }
  }
  return static_cast<double>(alike) / (kGrid * kGrid);
}

// The title screen standing still, as a headless snap shows it.
Image TitleSnap() {
  static const Image title = [] {
    // Each test runs in a process of its own, at the same time as others.
    const fs::path dir = Folder("title_snap_" + std::to_string(getpid()));
    std::ofstream(dir / "snap.script") << "12000 snap title.png\n12001 quit\n";
    Child game(Start(dir, "", GameProgram(), {{"ZINDREL_SCRIPT", "snap.script"}}));
    int status = 0;
    return game.wait_for(60s, status) ? ReadPng(dir / "title.png") : Image{};
  }();
  return title;
}

// Without a window manager nobody carries out SDL's full screen: the window
// itself must cover the screen and come back as it was, and SDL draw for
// the size it really has (it took the screen's size for the window's, and
// kept it after going back: an enlarged corner of the picture showed); and
// the picture where the scaling puts it.
TEST_P(Geometry, TheWindowStandsWhereItShouldAndShowsThePicture) {
  const GeometryCase& c = GetParam();
  const fs::path dir = Folder(std::string("geometry_") + c.name);
  Env env = c.env;
  env.emplace_back("ZINDREL_TRACE", "run.trace");
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  std::this_thread::sleep_for(7s);  // the title fades in for about 3.7 s, then stands still
  for (const char* keys : c.keys) {
    Keys(keys);
    std::this_thread::sleep_for(300ms);
  }
  for (std::string command : c.by_others) {
    command.replace(command.find("WINDOW"), 6, window_);
    int status = -1;
    Xdotool(display_, command, &status);
    ASSERT_EQ(status, 0) << command;
    std::this_thread::sleep_for(300ms);
  }
  std::map<std::string, int> shown;
  const auto matches = [&] {
    shown.clear();
    for (const std::string& line : Lines(Xdotool(display_, "getwindowgeometry --shell " + window_))) {
      if (const auto equals = line.find('='); equals != std::string::npos) {
        shown[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
      }
    }
    return shown["WIDTH"] == c.width && shown["HEIGHT"] == c.height &&
           (c.x < 0 || (shown["X"] == c.x && shown["Y"] == c.y));
  };
  EXPECT_TRUE(WaitFor(matches, 10s)) << shown["WIDTH"] << "x" << shown["HEIGHT"] << "+" << shown["X"] << "+"
                                     << shown["Y"];
  EXPECT_TRUE(program_->running()) << "the game ended: " << ReadFile(dir / "run.err");
  // Alt is the program's key as on a PC; the Enter of Alt+Enter is not.
  for (const std::string& byte : KeyBytes(Trace())) EXPECT_TRUE(byte == "0x38" || byte == "0xb8") << byte;

  if (std::string(IMPORT_BIN).empty()) return;  // ImageMagick takes the window's picture
  const Image title = TitleSnap();
  ASSERT_EQ(title.width, 320);
  const std::string command =
      "DISPLAY=" + display_ + " '" + IMPORT_BIN + "' -window " + window_ + " '" + (dir / "window.png").string() + "'";
  double likeness = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        if (std::system(command.c_str()) != 0) return false;
        const Image capture = ReadPng(dir / "window.png");
        likeness = capture.width == c.width ? Likeness(capture, title, c.picture) : 0;
        return likeness > 0.9;
      },
      10s))
      << "alike at " << likeness * 100 << " % of the points";
}

INSTANTIATE_TEST_SUITE_P(Window, Geometry, ::testing::ValuesIn(kGeometryCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& param) {
                           return std::string(param.param.name);
                         });

// ---- bad settings (headless: they are refused before any window) ----

struct SettingCase {
  const char* name;
  const char* variable;  // set to value; or, without one, the file holds value
  const char* value;
  const char* named;  // in the one line, and the value it names; nullptr: a good value, the program runs
  const char* shown;
};

const SettingCase kSettingCases[] = {
    {"ScaleTooLarge", "ZINDREL_SCALE", "7", "ZINDREL_SCALE", "'7'"},
    {"ScaleZero", "ZINDREL_SCALE", "0", "ZINDREL_SCALE", "'0'"},
    {"VolumeAWord", "ZINDREL_VOLUME", "loud", "ZINDREL_VOLUME", "'loud'"},
    {"VolumeAbove100", "ZINDREL_VOLUME", "101", "ZINDREL_VOLUME", "'101'"},
    {"FullscreenMaybe", "ZINDREL_FULLSCREEN", "maybe", "ZINDREL_FULLSCREEN", "'maybe'"},
    {"IntegerScalingANumber", "ZINDREL_INTEGER_SCALING", "2", "ZINDREL_INTEGER_SCALING", "'2'"},
    {"PauseOnFocusLossSometimes", "ZINDREL_PAUSE_ON_FOCUS_LOSS", "sometimes", "ZINDREL_PAUSE_ON_FOCUS_LOSS",
     "'sometimes'"},
    {"TheFileScaleNine", nullptr, "scale = 9\n", "scale", "'9'"},
    {"TheFileAnUnknownName", nullptr, "colour = blue\n", "colour", "'colour'"},
    {"AGoodVolume", "ZINDREL_VOLUME", "0", nullptr, nullptr},
};

TEST(Settings, ABadValueIsRefusedWithItsNameBeforeAnythingIsWritten) {
  for (const SettingCase& c : kSettingCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Folder(std::string("setting_") + c.name);
    std::ofstream(dir / "run.script") << "100 quit\n";
    Env env = {{"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_TRACE", "run.trace"}};
    if (c.variable) {
      env.emplace_back(c.variable, c.value);
    } else {
      fs::create_directories(dir / "zindrel");
      std::ofstream(dir / "zindrel" / "settings") << c.value;
    }
    Child game(Start(dir, "", GameProgram(), env));
    int status = 0;
    ASSERT_TRUE(game.wait_for(60s, status));
    ASSERT_TRUE(WIFEXITED(status));
    const std::vector<std::string> error = Lines(ReadFile(dir / "run.err"));
    if (!c.named) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_TRUE(error.empty());
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 2);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_NE(error[0].find(c.named), std::string::npos) << error[0];
    EXPECT_NE(error[0].find(c.shown), std::string::npos) << error[0];
    EXPECT_FALSE(fs::exists(dir / "run.trace")) << "the trace was written before the settings were read";
  }
}

}  // namespace

// ---- a run and its recording ----

// A window run and its recording played headless are one run: the same
// picture at every snap and the same trace, line for line, but the window's
// own. The keys come from the X server at real moments: one during the
// title's fade, one on the credits, then a walk and a dig in level 1.
TEST_F(WindowTest, ARecordingPlayedHeadlessIsTheSameRun) {
  const fs::path dir = Folder("replay");
  const std::string snaps = "2500 snap startup.png\n9000 snap title.png\n16000 snap credits.png\n"
                            "24000 snap level.png\n25000 quit\n";
  std::ofstream(dir / "snaps.script") << snaps;
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(),
                                 {{"ZINDREL_SCRIPT", "snaps.script"}, {"ZINDREL_TRACE", "run.trace"},
                                  {"ZINDREL_RECORD", "run.record"}}));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  std::this_thread::sleep_for(1s);
  Keys("space");
  std::this_thread::sleep_for(6s);
  Keys("space");
  std::this_thread::sleep_for(8s);
  Xdotool(display_, "keydown Left");
  std::this_thread::sleep_for(500ms);
  Xdotool(display_, "keyup Left");
  Keys("space");
  int status = 0;
  ASSERT_TRUE(program_->wait_for(60s, status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "run.err");

  const fs::path replay = dir / "replay";
  fs::create_directories(replay);
  PutGameData(replay);
  std::ofstream(replay / "run.script") << ReadFile(dir / "run.record") << snaps;
  Child headless(Start(replay, "", GameProgram(), {{"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_TRACE", "run.trace"}}));
  ASSERT_TRUE(headless.wait_for(60s, status));
  std::vector<std::string> window;
  for (const std::string& line : Trace()) {
    if (Event(line) != "frame") window.push_back(line);
  }
  EXPECT_EQ(Lines(ReadFile(replay / "run.trace")), window) << ReadFile(replay / "run.err");
  EXPECT_GE(KeyBytes(window).size(), 8u) << "the keys reached the program";
  for (const char* snap : {"startup.png", "title.png", "credits.png", "level.png"}) {
    EXPECT_EQ(ReadPng(replay / snap), ReadPng(dir / snap)) << snap;
  }
}

// Ctrl+F held runs the machine as fast as the host can, and the run is the
// same run: its recording played headless gives its trace.
TEST_F(WindowTest, FastForwardRunsAheadAndLeavesTheRunAsItIs) {
  const fs::path dir = Folder("fast_forward");
  ASSERT_NO_FATAL_FAILURE(
      Launch(dir, GameProgram(), {{"ZINDREL_TRACE", "run.trace"}, {"ZINDREL_RECORD", "run.record"}}));
  ASSERT_TRUE(TraceHas("frame"));
  const auto held = Clock::now();
  Xdotool(display_, "keydown ctrl keydown f");
  std::this_thread::sleep_for(2s);
  Xdotool(display_, "keyup f keyup ctrl");
  const double real_ms = std::chrono::duration<double, std::milli>(Clock::now() - held).count();
  Keys("space");
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Stop(), 0);
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  // The end's moment, beyond what real time allowed by far: the start-up's
  // 3.5 s and the title's fade passed within the two seconds held.
  EXPECT_GT(Time(trace[trace.size() - 1]), real_ms + 10000) << "no faster than real time";

  ExpectTheRecordingReplaysTheTrace(dir, trace);
}

// A game key held while a modifier goes down is still the game's: its
// repeats, which would now be a window's key (Alt+Enter, Ctrl+R), go on to
// the game, and so does its going up.
TEST_F(WindowTest, AGameKeyHeldIsLetGoThoughAModifierCameBetween) {
  const fs::path dir = Folder("held_with_modifier");
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), {{"ZINDREL_TRACE", "run.trace"}}));
  ASSERT_TRUE(TraceHas("frame"));
  for (const auto& [key, modifier, released] : {std::tuple{"Return", "alt", "0x9c"}, std::tuple{"r", "ctrl", "0x93"}}) {
    SCOPED_TRACE(key);
    Xdotool(display_, std::string("keydown ") + key);
    std::this_thread::sleep_for(800ms);  // past the host's first repeat
    Xdotool(display_, std::string("keydown ") + modifier);
    std::this_thread::sleep_for(800ms);
    Xdotool(display_, std::string("keyup ") + key + " keyup " + modifier);
    EXPECT_TRUE(WaitFor([&, released = released] {
      const std::vector<std::string> bytes = KeyBytes(Trace());
      return std::find(bytes.begin(), bytes.end(), released) != bytes.end();
    }, 5s)) << "never let go";
  }
  EXPECT_EQ(Stop(), 0);
}

// A game that cannot be kept to continue says so at once and goes on, and
// the game kept before stays: its folder a file, or a device in the place
// of its own file (left there as it was).
TEST_F(WindowTest, AGameThatCannotBeKeptIsSaidAtOnceAndTheOneBeforeStays) {
  const fs::path dir = Folder("unkept");
  std::ofstream(dir / "a_file") << "";
  const fs::path state = dir / "state" / "zindrel";
  fs::create_directories(state);
  std::ofstream(state / "continue.record") << "older\n";
  fs::create_symlink("/dev/full", state / "continue.record.part");
  for (const auto& [home, said] : {std::pair{dir / "a_file", "(Not a directory)"},
                                   std::pair{dir / "state", "continue.record.part (not a file)"}}) {
    SCOPED_TRACE(said);
    ASSERT_NO_FATAL_FAILURE(
        Launch(dir, GameProgram(), {{"XDG_STATE_HOME", home.string()}, {"ZINDREL_TRACE", "run.trace"}}));
    ASSERT_TRUE(TraceHas("mode 0x13"));
    EXPECT_EQ(Stop(), 0);
    const std::string error = ReadFile(dir / "run.err");
    EXPECT_EQ(error.rfind("zindrel: cannot keep the game to continue in ", 0), 0u) << error;
    EXPECT_NE(error.find(said), std::string::npos) << error;
  }
  EXPECT_EQ(fs::read_symlink(state / "continue.record.part"), "/dev/full");
  EXPECT_EQ(ReadFile(state / "continue.record"), "older\n");
}

// A run left by closing the window (or Ctrl+C) is kept, and `--continue`
// plays it at once and goes on from the very moment it was left: the same
// picture, the same trace. A game that ends keeps nothing; a kept run that
// does not fit is refused in one line and left as it is.
TEST_F(WindowTest, ARunLeftIsContinuedWhereItWasLeft) {
  const fs::path dir = Folder("continue");
  fs::create_directories(dir / "pictures");
  const fs::path kept = dir / "state" / "zindrel" / "continue.record";
  const Env env = {{"XDG_STATE_HOME", (dir / "state").string()}, {"XDG_PICTURES_DIR", "pictures"},
                   {"ZINDREL_TRACE", "run.trace"}};
  const auto screenshot = [&](std::size_t count) {
    Keys("Print");
    EXPECT_TRUE(WaitFor([&] { return Lines(ReadFile(dir / "run.err")).size() >= count; }, 10s));
    const std::string said = Lines(ReadFile(dir / "run.err")).back();
    return ReadPng(dir / "pictures" / said.substr(said.rfind('/') + 1));
  };
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  std::this_thread::sleep_for(4500ms);  // the title's fade-in
  Keys("space");  // to the credits, after the title's fade-out
  std::this_thread::sleep_for(8500ms);
  Keys("space");  // to level 1, after the fade to white and its set-up
  std::this_thread::sleep_for(9s);
  Xdotool(display_, "keydown Left");
  std::this_thread::sleep_for(400ms);
  Xdotool(display_, "keyup Left");
  std::this_thread::sleep_for(1s);
  const Image left = screenshot(1);
  std::vector<std::string> before = Trace();
  ASSERT_EQ(Stop(), 0);
  ASSERT_TRUE(fs::exists(kept)) << "the run was not kept";
  before.erase(std::remove_if(before.begin(), before.end(), [](const std::string& l) { return Event(l) == "frame"; }),
               before.end());

  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env, {"--continue"}));
  // Caught up: every line of the run left, and the window's first frame.
  ASSERT_TRUE(WaitFor([&] { return Trace().size() >= before.size() + 1; }, 20s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(screenshot(1), left) << "the picture as it was left";
  std::vector<std::string> after = Trace();
  after.erase(std::remove_if(after.begin(), after.end(), [](const std::string& l) { return Event(l) == "frame"; }),
              after.end());
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size())),
            before);
  // The game ends: nothing is kept. (Held until the game's loop looks.)
  Xdotool(display_, "keydown Escape");
  std::this_thread::sleep_for(1s);
  Xdotool(display_, "keyup Escape");
  int status = 0;
  ASSERT_TRUE(program_->wait_for(20s, status));
  EXPECT_FALSE(fs::exists(kept));

  // Out of order, and of another version: refused, unchanged.
  for (const std::string& text : {std::string("0 start 2026-12-25 10:00:00 zindrel-1.0.0\n200 press a\n100 release a\n"),
                                  std::string("0 start 2026-12-25 10:00:00 zindrel-0.1\n100 press a\n")}) {
    SCOPED_TRACE(text);
    std::ofstream(kept) << text;
    Child refused(Start(dir, display_, GameProgram(), env, {"--continue"}));
    ASSERT_TRUE(refused.wait_for(20s, status));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
    EXPECT_NE(ReadFile(dir / "run.err").find("zindrel: recording " + kept.string() + ", line "), std::string::npos)
        << ReadFile(dir / "run.err");
    EXPECT_EQ(ReadFile(kept), text);
  }
}

// Only a run the player played replaces the game kept before it: a replay
// only watched leaves it as it was. A stop while a kept run is still being
// caught up waits until it is whole (it would keep only part of it), then
// keeps it. A run whose display was lost was left, not ended: it is kept.
TEST_F(WindowTest, TheGameKeptIsReplacedOnlyByARunPlayed) {
  const fs::path dir = Folder("kept_game");
  const fs::path kept = dir / "state" / "zindrel" / "continue.record";
  fs::create_directories(kept.parent_path());
  // A long stretch of machine time to catch up on: a second or two of it.
  constexpr double kLeftAt = 20000000;
  const std::string older = "0.000000 start 1997-03-14 12:00:00 zindrel-1.0.0\n"
                            "1000.000000 press a\n1050.000000 release a\n20000000.000000 left\n";
  std::ofstream(dir / "watch.record") << "0 start 1997-03-14 12:00:00 zindrel-1.0.0\n"
                                         "1000 press b\n1050 release b\n";
  const Env env = {{"XDG_STATE_HOME", (dir / "state").string()}, {"ZINDREL_TRACE", "run.trace"}};
  std::ofstream(kept) << older;
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env, {"--replay", "watch.record"}));
  // The window's own keys, the Ctrl of them too, are not the player's.
  Keys("ctrl+m");
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> bytes = KeyBytes(Trace());
    return std::find(bytes.begin(), bytes.end(), "0xb0") != bytes.end();
  }, 20s)) << "the replay's own keys were dropped";
  EXPECT_EQ(KeyBytes(Trace()), (std::vector<std::string>{"0x30", "0xb0"}));
  EXPECT_EQ(Stop(), 0);
  EXPECT_EQ(ReadFile(kept), older);
  EXPECT_FALSE(fs::exists(kept.string() + ".part"));

  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env, {"--continue"}));
  ASSERT_TRUE(WaitFor([&] { return Trace().size() >= 3; }, 20s)) << "the catch-up begun";
  EXPECT_EQ(Stop(), 0);
  std::vector<std::string> lines = Lines(ReadFile(kept));
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> before = Lines(older);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            std::vector<std::string>(before.begin(), before.begin() + 3));
  EXPECT_EQ(Event(lines.back()), "left");
  EXPECT_GE(Time(lines.back()), kLeftAt) << "left before it was caught up";
  EXPECT_NE(ReadFile(kept), older) << "the run caught up is kept anew";

  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), env));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  Xdotool(display_, "windowkill " + window_);
  int status = 0;
  ASSERT_TRUE(program_->wait_for(20s, status));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  lines = Lines(ReadFile(kept));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().rfind("0.000000 start ", 0), 0u);
  EXPECT_EQ(Event(lines.back()), "left") << "the run whose display was lost is kept";

  // Nor did a run end by itself whose sound could not be written: it is kept.
  std::ofstream(kept) << older;
  Env lost = env;
  lost.push_back({"ZINDREL_WAV", "/dev/full"});
  Child failing(Start(dir, display_, GameProgram(), lost));
  ASSERT_TRUE(failing.wait_for(30s, status));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3) << ReadFile(dir / "run.err");
  lines = Lines(ReadFile(kept));
  ASSERT_GE(lines.size(), 2u) << "the game kept is gone";
  EXPECT_EQ(Event(lines.back()), "left");
  EXPECT_NE(ReadFile(kept), older) << "the run played is kept in its place";

  // Nor one whose sound could not be begun again as a rewind went back.
  std::ofstream(kept) << older;
  fs::create_directories(dir / "gone");
  Env rewound = env;
  rewound.push_back({"ZINDREL_WAV", (dir / "gone" / "run.wav").string()});
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), rewound));
  ASSERT_TRUE(TraceHas("mode 0x13"));
  fs::remove_all(dir / "gone");
  Keys("ctrl+r");
  ASSERT_TRUE(program_->wait_for(20s, status));
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3) << ReadFile(dir / "run.err");
  lines = Lines(ReadFile(kept));
  ASSERT_GE(lines.size(), 2u) << "the game kept is gone";
  EXPECT_EQ(Event(lines.back()), "left");
  EXPECT_NE(ReadFile(kept), older) << "the run played is kept in its place";
}

// A pad's left shoulder, and Ctrl+R, each go back 5 s of machine time (the
// second, within 5 s of the power-on, to the power-on): the window stays the
// one it was, the run goes on from there, and its recording played headless
// is that run, line for line.
TEST_F(WindowTest, RewindGoesBackInTheSameWindowAndTheRunIsOneRun) {
  const fs::path dir = Folder("rewind");
  std::ofstream(dir / "pad.txt") << "6000 button 9 1\n6100 button 9 0\n";
  const auto launched = Clock::now();
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(),
                                 {{"ZINDREL_TEST_GAMEPAD", "pad.txt"}, {"ZINDREL_TRACE", "run.trace"},
                                  {"ZINDREL_RECORD", "run.record"}}));
  const std::string window = window_;
  std::this_thread::sleep_for(10s);  // the pad's rewind at 6 s, back to 1 s: the machine near 5 s
  Keys("ctrl+r");
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(Xdotool(display_, "search --onlyvisible --name '^Zindrel'"), window) << "a window of its own";
  ASSERT_EQ(Stop(), 0);
  const double real_ms = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
  const std::vector<std::string> trace = Trace();
  ASSERT_GE(trace.size(), 3u);
  EXPECT_LT(Time(trace.back()), real_ms - 9000) << "not gone back twice";
  EXPECT_GT(Time(trace.back()), 1000) << "gone back further than a rewind goes";

  ExpectTheRecordingReplaysTheTrace(dir, trace);
}

// `--replay FILE` plays a recording in the window to watch, in real time;
// the player's first key takes the run over: the recording of that run holds
// what was watched and what followed, and none of the replay's later keys.
TEST_F(WindowTest, AReplayWatchedIsTakenOverByAKey) {
  const fs::path dir = Folder("replay_watched");
  std::ofstream(dir / "watch.record") << "0 start 1997-03-14 12:00:00 zindrel-1.0.0\n"
                                         "1000 press a\n1050 release a\n"
                                         "30000 press space\n30050 release space\n";
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), {{"ZINDREL_TRACE", "run.trace"}, {"ZINDREL_RECORD", "run.record"}},
                                 {"--replay", "watch.record"}));
  ASSERT_TRUE(WaitFor([&] { return KeyBytes(Trace()).size() >= 2; }, 20s)) << "the replay's own key";
  Keys("b");
  ASSERT_TRUE(WaitFor([&] { return KeyBytes(Trace()).size() >= 4; }, 20s));
  ASSERT_EQ(Stop(), 0);
  EXPECT_EQ(KeyBytes(Trace()), (std::vector<std::string>{"0x1e", "0x9e", "0x30", "0xb0"}));
  const std::string recorded = ReadFile(dir / "run.record");
  EXPECT_EQ(recorded.rfind("0.000000 start 1997-03-14 12:00:00 zindrel-1.0.0\n", 0), 0u) << recorded;
  EXPECT_NE(recorded.find("1000.000000 press a\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" press b\n"), std::string::npos) << recorded;
  EXPECT_EQ(recorded.find("press space"), std::string::npos) << "the replay's later keys were dropped";
}

// Ctrl+V records the window's picture and sound as a video beside the
// screenshots, the title saying so; again, and the file is whole: it plays,
// for about as long as it was recording.
TEST_F(WindowTest, CtrlVRecordsAVideoBesideTheScreenshots) {
  const fs::path dir = Folder("video_key");
  const fs::path pictures = dir / "pictures";
  fs::create_directories(pictures);
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), {{"XDG_PICTURES_DIR", pictures.string()}}));
  Keys("ctrl+v");
  ASSERT_TRUE(TitleBecomes("Zindrel (recording video)")) << Title();
  const auto began = Clock::now();
  std::this_thread::sleep_for(3s);
  Keys("ctrl+v");
  const double recorded = std::chrono::duration<double>(Clock::now() - began).count();
  ASSERT_TRUE(TitleBecomes("Zindrel")) << Title();
  ASSERT_EQ(Stop(), 0);
  std::vector<fs::path> videos;
  for (const auto& entry : fs::directory_iterator(pictures)) videos.push_back(entry.path());
  ASSERT_EQ(videos.size(), 1u);
  const std::string name = videos[0].filename().string();
  EXPECT_TRUE(name.starts_with("zindrel-") && name.ends_with(".mkv")) << name;
  EXPECT_NE(ReadFile(dir / "run.err").find("video saved as " + videos[0].string()), std::string::npos)
      << ReadFile(dir / "run.err");
  std::string probe;
  if (std::FILE* pipe = popen(("ffprobe -v error -show_entries stream=codec_type:format=duration -of csv=p=0 '" +
                               videos[0].string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) probe += buffer;
    pclose(pipe);
  }
  const std::vector<std::string> lines = Lines(probe);
  ASSERT_EQ(lines.size(), 3u) << probe;
  EXPECT_EQ(lines[0], "video");
  EXPECT_EQ(lines[1], "audio");
  EXPECT_NEAR(std::strtod(lines[2].c_str(), nullptr), recorded, 0.5) << "seconds";

  // A video of the whole run (the capture setting) is not Ctrl+V's to end:
  // it says so, and the video goes on to the run's end.
  fs::remove(videos[0]);
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), {{"XDG_PICTURES_DIR", pictures.string()},
                                                      {"ZINDREL_CAPTURE", "whole.mkv"}}));
  ASSERT_TRUE(TitleBecomes("Zindrel (recording video)")) << Title();
  const auto whole_began = Clock::now();
  std::this_thread::sleep_for(1s);
  Keys("ctrl+v");
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "run.err").find("Ctrl+V leaves it be") != std::string::npos; }, 10s))
      << ReadFile(dir / "run.err");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Title(), "Zindrel (recording video)");
  ASSERT_EQ(Stop(), 0);
  const double whole = std::chrono::duration<double>(Clock::now() - whole_began).count();
  EXPECT_TRUE(fs::is_empty(pictures)) << "Ctrl+V started a video of its own";
  std::string duration;
  if (std::FILE* pipe = popen(("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                               (dir / "whole.mkv").string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) duration += buffer;
    pclose(pipe);
  }
  // From the power-on, before the time counted here began: at least as long.
  EXPECT_GE(std::strtod(duration.c_str(), nullptr), whole - 0.5) << "seconds: " << duration;

  // A video the game ends with, the key not pressed again, is saved and said.
  ASSERT_NO_FATAL_FAILURE(Launch(dir, GameProgram(), {{"XDG_PICTURES_DIR", pictures.string()}}));
  Keys("ctrl+v");
  ASSERT_TRUE(TitleBecomes("Zindrel (recording video)")) << Title();
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(Stop(), 0);
  videos.clear();
  for (const auto& entry : fs::directory_iterator(pictures)) videos.push_back(entry.path());
  ASSERT_EQ(videos.size(), 1u);
  EXPECT_NE(ReadFile(dir / "run.err").find("video saved as " + videos[0].string()), std::string::npos)
      << ReadFile(dir / "run.err");
}

// A video Ctrl+V started that cannot be written in full is said and
// removed, found as the game ends too, and the game ends as it would have:
// only the capture setting's video is the run's.
TEST_F(WindowTest, ACtrlVVideoLostAsTheGameEndsIsSaidAndNoMore) {
  const fs::path dir = Folder("video_key_lost");
  const fs::path pictures = dir / "pictures";
  fs::create_directories(pictures);
  // The disk full after 24 KiB: the system's limit of a file's size.
  ASSERT_NO_FATAL_FAILURE(Launch(dir, "/bin/bash", {{"XDG_PICTURES_DIR", pictures.string()}},
                                 {"-c", "ulimit -f 24; trap '' XFSZ; exec \"$0\"", GameProgram()}));
  Keys("ctrl+v");
  ASSERT_TRUE(TitleBecomes("Zindrel (recording video)")) << Title();
  std::this_thread::sleep_for(300ms);  // more than fits
  EXPECT_EQ(Stop(), 0) << ReadFile(dir / "run.err");
  EXPECT_NE(ReadFile(dir / "run.err").find("in full (File too large)"), std::string::npos) << ReadFile(dir / "run.err");
  EXPECT_TRUE(fs::is_empty(pictures)) << "a video cut off was left";
}
