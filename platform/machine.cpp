#include "machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "audio.h"
#include "backend.h"
#include "bios.h"
#include "bios_keyboard.h"
#include "capture.h"
#include "display.h"
#include "keyboard_controller.h"
#include "mouse.h"
#include "options.h"
#include "pic.h"
#include "pit.h"
#include "ports.h"
#include "report.h"
#include "script.h"
#include "settings.h"
#include "speaker.h"
#include "text_lines.h"
#include "timeline.h"
#include "trace.h"
#include "vga.h"

namespace pc {
namespace {

// What a recording's start names, so that one of another version is refused.
constexpr const char* kRecordingVersion = "zindrel-" ZINDREL_VERSION;

// A headless run ends by itself this long after its script's last line.
constexpr Nanos kHeadlessGrace = 60 * kSecond;

struct Machine {
  bool powered = false;
  bool headless = true;
  std::unique_ptr<Backend> host;
  std::vector<ScriptEvent> script;  // read with the settings, played from power-on
  std::vector<std::string> program_files;
  bool offers_continue = false;  // the program's runs may be left and continued
  bool takes_options = false;    // the program's command line is the machine's
  std::string continue_path;     // where a run left in a window is kept
  bool watching = false;         // a recording given to watch (--replay)
  bool continuing = false;       // the run kept (--continue)
  bool starting = false;         // the host is being made: not on yet, its files open
  std::string wav_path;
  bool capturing = false;  // the capture setting's video, whose loss ends the run
  // The mouse as last handed in: the driver starts in the middle.
  int mouse_x = 320;
  int mouse_y = 100;
  std::uint8_t recorded_buttons = 0xFF;
};

Machine g_machine;

// The machine ends a run here and nowhere deeper: the devices, the script
// player and the files only say what happened.
[[noreturn]] void end_run(ExitStatus status) { std::exit(status_code(status)); }

// Two names of one file that the machine would write over the other (links
// followed, and names of files not made yet compared as paths). Devices and
// FIFOs are not files to lose: /dev/null may take every output at once.
bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  const bool a_exists = ::stat(a.c_str(), &first) == 0;
  const bool b_exists = ::stat(b.c_str(), &second) == 0;
  if ((a_exists && !S_ISREG(first.st_mode)) || (b_exists && !S_ISREG(second.st_mode))) return false;
  if (a_exists && b_exists) return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  if (a_exists != b_exists) return false;
  // Made absolute first: a name none of whose folders exist ("run.mkv")
  // would otherwise stay relative beside its "./" form.
  std::error_code error;
  const auto canonical_a = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  const auto canonical_b = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  return a == b || (!error && canonical_a == canonical_b);
}

void play_script() {
  switch (script_play()) {
    case ScriptTurn::Going: return;
    case ScriptTurn::Quit:
      trace("quit");
      end_run(ExitStatus::Ok);
    case ScriptTurn::RanOut:
      // A test's program should have ended by itself: stop rather than hang.
      report("the test script ran out and the program did not end");
      std::abort();
  }
}

// A file of the machine's own that a write failed on ends the run.
void check_outputs() {
  if (const int error = audio_wav_error()) {
    audio_close_wav();
    say_lost("sound", g_machine.wav_path, error);
    end_run(ExitStatus::OutputLost);
  }
  if (trace_given_up()) end_run(ExitStatus::OutputLost);
  // A capture the window's key started has said its loss and ended; the
  // window goes on.
  if (capture_lost() && g_machine.capturing) end_run(ExitStatus::OutputLost);
}

// The machine's one table: everything on the timeline, in the order it is
// reset at power-on and brought up to date at each contact.
constexpr std::array kDevices = {
    Device{ports_reset, nullptr, nullptr},
    Device{nullptr, play_script, script_next_event},
    Device{vga_reset, nullptr, nullptr},
    Device{pic_reset, nullptr, nullptr},
    Device{pit_reset, pit_update, pit_next_irq0},
    Device{bios_reset, nullptr, nullptr},
    Device{keyboard_reset, keyboard_update, keyboard_next_event},
    Device{bios_keyboard_reset, nullptr, nullptr},
    Device{speaker_reset, nullptr, nullptr},
    Device{nullptr, audio_wav_flush, audio_wav_next_flush},
    Device{mouse_reset, nullptr, nullptr},
    Device{nullptr, check_outputs, nullptr},
};

// Ctrl-Break with no handler of the program's own ends the program.
void end_on_break() { end_run(ExitStatus::Ok); }

void start_timeline() {
  timeline_start(g_machine.headless, kDevices, *g_machine.host);
  set_break_handler(end_on_break);
}

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The signal that asked the program to stop; 0 when the host did (its
// window closed).
volatile std::sig_atomic_t g_break_signal = 0;

void on_signal(int signal_number) {
  if (break_requested()) {
    // Asked twice and nothing took it: leave the hard way.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
    return;
  }
  g_break_signal = signal_number;
  request_break();
}

// A setting the machine cannot take: said in one line, and the program does
// not start.
[[noreturn]] void refuse(const std::string& message) { fail(ExitStatus::BadSetting, message); }

// An option the machine cannot take: the line, then where to read of them.
[[noreturn]] void refuse_option(const std::string& message) {
  report(message);
  std::fprintf(stderr, "%s\n", kUsageHint);
  end_run(ExitStatus::BadSetting);
}

std::vector<ScriptEvent> read_script(const char* script) {
  std::string text;
  std::string error;
  // A pipe may bring a script; a folder or a device with no end may not.
  const TextFile read = read_text_file(script, "script", false, text, error);
  if (read == TextFile::Missing) refuse(std::string("cannot read the script ") + script + " (no such file)");
  if (read == TextFile::Refused) refuse(error);
  std::vector<ScriptEvent> events;
  if (!parse_script(text, events, error)) refuse(std::string("script ") + script + ", " + error);
  return events;
}

// No file the machine writes may be written over by another of them, nor
// overwrite the script it reads or a file of the program's own: each would
// be lost without a word. (Two snaps of one name are the later picture.)
void keep_outputs_apart(const std::string& script) {
  struct Output {
    std::string what;  // as the message names it
    std::string path;
    bool snap;
  };
  std::vector<Output> outputs;
  const Settings& given = settings();
  for (const auto& [setting, path] : {std::pair{"trace", given.trace}, std::pair{"wav", given.wav},
                                      std::pair{"record", given.record}, std::pair{"capture", given.capture}}) {
    if (!path.empty()) outputs.push_back({given.given_as(setting), path, false});
  }
  for (const ScriptEvent& event : g_machine.script) {
    if (event.verb == "snap") outputs.push_back({"the snap " + event.args[0], event.args[0], true});
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const Output& output = outputs[i];
    if (!script.empty() && same_file(output.path, script)) {
      refuse(output.what + " names the script; it would be overwritten");
    }
    for (const std::string& file : g_machine.program_files) {
      if (same_file(output.path, file)) refuse(output.what + " names " + file + ", the program's own file");
    }
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (!(output.snap && outputs[j].snap) && same_file(output.path, outputs[j].path)) {
        refuse(output.what + " and " + outputs[j].what + " name one file");
      }
    }
  }
}

// The folder the runs left to continue are kept in.
std::string state_folder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return std::string(state) + "/zindrel";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/zindrel";
  return "";
}

// The words of the game's command line, which are the machine's options.
std::vector<std::string> command_line() {
  std::vector<std::string> words;
  std::string text;
  if (read_text_file("/proc/self/cmdline", "command line", false, text, text) != TextFile::Read) return words;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\0', start);
    words.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}

// A recording to continue or to watch: its first line the machine's start
// (of this version), its lines in time order, nothing but what a player
// gives. Refused in one line that names the line; the file stays as it is.
std::vector<ScriptEvent> read_recording(const std::string& path) {
  std::string text;
  std::string error;
  const TextFile read = read_text_file(path, "recording", true, text, error);
  if (read == TextFile::Missing) refuse("cannot read the recording " + path + " (no such file)");
  if (read == TextFile::Refused) refuse(error);
  std::vector<ScriptEvent> events;
  if (!parse_script(text, events, error)) refuse("recording " + path + ", " + error);
  MachineStart start;
  if (!script_start(events, start)) refuse("recording " + path + ", line 1: not the machine's start");
  if (events.front().args.size() < 3 || events.front().args[2] != kRecordingVersion) {
    refuse("recording " + path + ", line 1: made by another version of the game");
  }
  Nanos last = 0;
  int number = 0;
  const bool ordered = for_each_line(text, [&](int line, const std::string& content) {
    number = line;
    std::istringstream words(content);
    double ms = 0;
    if (!(words >> ms)) return true;
    const auto at = static_cast<Nanos>(std::llround(ms * 1e6));
    if (at < last) return false;
    last = at;
    return true;
  });
  if (!ordered) refuse("recording " + path + ", line " + std::to_string(number) + ": out of time order");
  for (const ScriptEvent& event : events) {
    if (event.verb == "snap" || event.verb == "quit") {
      refuse("recording " + path + ": '" + event.verb + "' is not a player's");
    }
  }
  return events;
}

// The game's command line: --help and --version end the program at once,
// before anything is opened; a refused option says so with the hint.
std::vector<GivenOption> read_options() {
  if (!g_machine.takes_options) return {};
  CommandLine line;
  if (std::string error; !parse_command_line(command_line(), line, error)) refuse_option(error);
  if (line.asks == CommandLine::Asks::Help) std::fputs(usage_text().c_str(), stdout);
  if (line.asks == CommandLine::Asks::Version) std::fputs(version_text().c_str(), stdout);
  if (line.asks != CommandLine::Asks::Run) end_run(ExitStatus::Ok);
  return line.options;
}

void read_settings() {
  const std::vector<GivenOption> options = read_options();
  if (std::string error; !load_settings(options, error)) {
    // Without the options they would have been taken: the fault is theirs.
    if (std::string unused; !options.empty() && load_settings({}, unused)) refuse_option("setting " + error);
    refuse("setting " + error);
  }
  const Settings& given = settings();
  g_machine.headless = given.headless;
  g_machine.continuing = given.continue_run;
  if (!given.replay.empty()) {
    g_machine.watching = true;
    g_machine.script = read_recording(given.replay);
  }
  if (g_machine.continuing && g_machine.offers_continue) {
    const std::string kept = state_folder() + "/continue.record";
    struct stat status {};
    if (::stat(kept.c_str(), &status) == 0) {
      g_machine.script = read_recording(kept);
    } else {
      report("there is no game to continue; a new one starts");
      g_machine.continuing = false;
    }
  }
  const std::string& script = given.script;
  const bool replaying = g_machine.watching || g_machine.continuing;
  if (!script.empty() && replaying) refuse("a script and a recording to play cannot both be given");
  if (!script.empty()) g_machine.script = read_script(script.c_str());
  keep_outputs_apart(script);
  if (const std::string& path = given.trace; !path.empty()) {
    if (!trace_open(path)) refuse("cannot write the trace " + path);
  }
  if (const std::string& path = given.wav; !path.empty()) {
    if (!audio_open_wav(path)) refuse("cannot write the sound " + path);
    g_machine.wav_path = path;
  }
  if (const std::string& path = given.record; !path.empty()) {
    if (!record_open(path)) refuse("cannot write the recording " + path);
  }
  if (const std::string& path = given.capture; !path.empty()) {
    std::string error;
    const CaptureStart started = capture_start(path, false, error);
    if (started == CaptureStart::Refused) refuse(error);
    if (started == CaptureStart::NotWritten) fail(ExitStatus::OutputLost, error);
    g_machine.capturing = true;
  }
}

void switch_on(bool headless_without_display) {
  if (g_machine.powered) return;
  std::vector<std::string> program_files = std::move(g_machine.program_files);
  const bool offers_continue = g_machine.offers_continue;
  const bool takes_options = g_machine.takes_options;
  g_machine = Machine{};
  g_machine.program_files = std::move(program_files);
  g_machine.offers_continue = offers_continue;
  g_machine.takes_options = takes_options;
  read_settings();
  if (!g_machine.headless) {
    g_machine.starting = true;
    g_machine.host = make_window_backend();
    g_machine.starting = false;
    if (!g_machine.host && !headless_without_display) {
      // The window's host has said why.
      audio_close_wav();
      capture_stop();
      trace_reset();
      end_run(ExitStatus::Failed);
    }
    // Nothing has run on the machine yet: it starts as headless does.
    if (!g_machine.host) g_machine.headless = true;
  }
  if (g_machine.headless) g_machine.host = make_headless_backend();
  // The capture looks at the frames shown (in a window a key may start one).
  if (!g_machine.headless || capture_running()) g_machine.host = capture_host(std::move(g_machine.host));
  start_timeline();
  // The time of day the run begins with: the script's (a recording's) own,
  // else the host's in a window; headless the BIOS's fixed moment stands.
  MachineStart start;
  const bool started = script_start(g_machine.script, start);
  if (!started && !g_machine.headless) {
    const std::time_t host = std::time(nullptr);
    std::tm local{};
    localtime_r(&host, &local);
    start = MachineStart{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec};
  }
  if (started || !g_machine.headless) {
    set_time_of_day(start.year, start.month, start.day, start.hour, start.minute, start.second);
  }
  // The recording begins with the machine's start, whichever it was.
  const auto began = static_cast<std::time_t>(bios_clock_seconds());  // a 32-bit time_t in the browser
  std::tm at{};
  gmtime_r(&began, &at);
  char line[64];
  std::snprintf(line, sizeof line, "start %04d-%02d-%02d %02d:%02d:%02d %s", at.tm_year + 1900, at.tm_mon + 1,
                at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec, kRecordingVersion);
  if (g_machine.offers_continue && !g_machine.headless && !state_folder().empty()) {
    // Every run in a window is kept as it goes, to be continued if it is left.
    std::error_code error;
    std::filesystem::create_directories(state_folder(), error);
    g_machine.continue_path = state_folder() + "/continue.record";
    if (!continue_open(g_machine.continue_path + ".part")) g_machine.continue_path.clear();
  }
  record_line(0, line);
  const Nanos left_at = g_machine.script.empty() ? 0 : g_machine.script.back().at;
  script_load(std::move(g_machine.script), g_machine.headless, kHeadlessGrace);
  if (g_machine.continuing) script_catch_up_until(left_at);
  if (g_machine.watching) script_watch();
  g_machine.powered = true;
  g_break_signal = 0;
  std::atexit(power_off);
  // A closed terminal (SIGHUP) stops the program as Ctrl+C does, so that
  // its files end whole.
  for (const int signal_number : kStopSignals) std::signal(signal_number, on_signal);
  // The window opens the sound device after its first frame (its failure
  // can take a tenth of a second that the first picture need not wait).
}

}  // namespace

void set_program_files(std::vector<std::string> files) { g_machine.program_files = std::move(files); }

void offer_continue() { g_machine.offers_continue = true; }

void take_options() { g_machine.takes_options = true; }

void power_on() { switch_on(false); }

void power_on_headless_fallback() { switch_on(true); }

void power_off() {
  if (!g_machine.powered) {
    // The host failed while it was being made (its display lost): nothing
    // has run, and only the files end, as they end here below.
    if (!g_machine.starting) return;
    g_machine.starting = false;
    trace("end");
    trace_close();
    audio_close_wav();
    return;
  }
  g_machine.powered = false;
  // Nothing takes a break request any more: a signal ends the program at
  // once, even should a host library hang in its teardown below.
  for (const int signal_number : kStopSignals) std::signal(signal_number, SIG_DFL);
  // The speaker falls silent with the power; the sound file ends here.
  speaker_port_write(0);
  speaker_settle();
  trace("end");
  const bool snaps = finish_snaps();
  const bool video = capture_stop();
  audio_close_device();
  const bool sound = audio_close_wav();
  const int wav_error = errno;
  // The timeline keeps a host to the end: a contact after this, from a
  // destructor, finds one that shows nothing.
  auto headless = make_headless_backend();
  timeline_set_host(*headless);
  g_machine.host = std::move(headless);
  // A run the player left (the window closed, Ctrl+C) is kept to continue;
  // one that ended by itself keeps nothing.
  if (!g_machine.continue_path.empty()) {
    continue_close(now(), break_taken() ? g_machine.continue_path : "");
    if (!break_taken()) std::remove(g_machine.continue_path.c_str());
  }
  const bool files = trace_close();
  if (!sound) say_lost("sound", g_machine.wav_path, wav_error);
  if (sound && files && snaps && video) return;
  // What is left of a file shows its fault only now, as the program ends,
  // from inside exit: the status that tells it must be given at once.
  std::fflush(nullptr);
  std::_Exit(status_code(ExitStatus::OutputLost));
}

void power_on_for_test() {
  audio_close_wav();
  trace_reset();
  g_machine = Machine{};
  g_machine.headless = true;
  g_machine.host = make_headless_backend();
  start_timeline();
  script_clear(true);
}

bool test_script(const std::string& script) {
  std::string error;
  std::vector<ScriptEvent> events;
  if (!parse_script(script, events, error)) {
    report("test script: " + error);
    return false;
  }
  // Events are times since power-on; the test's script starts now.
  for (ScriptEvent& event : events) event.at += now();
  script_load(std::move(events), true, kHeadlessGrace);
  script_mark_test();
  trace_to_memory();
  return true;
}

bool headless() { return g_machine.headless; }

int break_signal() { return g_break_signal; }

namespace {

// A host's event: into the recording and to the devices, at the moment the
// machine takes it in, exactly as the recording will give it back.
void take_in(const char* verb, std::vector<std::string> args) {
  // While a kept run catches up, the host has nothing to say to it yet.
  if (script_catching_up()) return;
  host_event_taken();
  ScriptEvent event{host_event_moment(), verb, std::move(args)};
  std::string line = event.verb;
  for (const std::string& arg : event.args) line += " " + arg;
  record_line(event.at, line);
  script_live_event(std::move(event));
}

std::string hex(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

}  // namespace

void host_key(PcKey key, bool pressed) {
  const char* verb = pressed ? "press" : "release";
  if (const std::string name = key_name(key); !name.empty()) {
    take_in(verb, {name});
    return;
  }
  // A key with no name goes as the controller's bytes.
  if (key.extended) take_in(verb, {hex(0xE0)});
  take_in(verb, {hex(key.code)});
}

void host_mouse(int x, int y, std::uint8_t buttons) {
  if (x == g_machine.mouse_x && y == g_machine.mouse_y && buttons == g_machine.recorded_buttons) return;
  g_machine.mouse_x = x;
  g_machine.mouse_y = y;
  g_machine.recorded_buttons = buttons;
  take_in("mouse", {std::to_string(x), std::to_string(y), std::to_string(buttons)});
}

}  // namespace pc
