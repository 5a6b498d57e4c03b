#include "machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio.h"
#include "backend.h"
#include "bios.h"
#include "bios_keyboard.h"
#include "capture.h"
#include "display.h"
#include "keyboard_controller.h"
#include "machine_files.h"
#include "machine_start.h"
#include "mouse.h"
#include "options.h"
#include "pic.h"
#include "pit.h"
#include "ports.h"
#include "report.h"
#include "script.h"
#include "settings.h"
#include "speaker.h"
#include "stop_signals.h"
#include "text_lines.h"
#include "timeline.h"
#include "trace.h"
#include "vga.h"

namespace pc {
namespace {

// A standard stream closed as the program starts would be the number the
// first file it opens takes: a trace would get its messages. Each one closed
// is held by /dev/null, read-only, so that a write to it fails as before.
[[gnu::constructor]] void hold_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

// What a recording's start names, so that one of another version is refused.
constexpr const char* kRecordingVersion = "zindrel-" ZINDREL_VERSION;

// A headless run ends by itself this long after its script's last line.
constexpr Nanos kHeadlessGrace = 60 * kSecond;

struct Machine {
  bool powered = false;
  bool headless = true;
  std::unique_ptr<Backend> host;
  std::vector<ScriptEvent> script;  // read with the settings, played from power-on
  // What the program said of itself before the power-on, which the
  // power-on keeps.
  struct Program {
    std::vector<std::string> files;
    bool offers_continue = false;    // its runs may be left and continued
    bool takes_options = false;      // its command line is the machine's
    void (*rewind)() = nullptr;      // its entry takes a rewind (allow_rewind)
    bool (*rewind_allowed)() = nullptr;
    void (*library_run)() = nullptr;  // where a run that loads the host's libraries goes
  } program;
  std::string continue_path;     // where a run left in a window is kept
  bool watching = false;         // a recording given to watch (--replay)
  bool continuing = false;       // the run kept (--continue)
  bool left = false;             // ended by the host's loss, not by the program
  bool starting = false;         // the host is being made: not on yet, its files open
  std::string wav_path;
  bool capturing = false;  // the capture setting's video, whose loss ends the run
  // The time of day the run began with, given again when it is rewound.
  MachineStart start;
  bool start_given = false;  // headless with no start line, the BIOS's own stands
  std::string first_line;    // the recording's: the machine's start
};

Machine g_machine;

// The machine ends a run here and nowhere deeper: the devices, the script
// player and the files only say what happened.
[[noreturn]] void end_run(ExitStatus status) { std::exit(status_code(status)); }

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

// A file of the machine's own that a write failed on ends the run. The
// program did not end it: like a window closed, it is left, and kept to
// continue.
[[noreturn]] void end_lost() {
  g_machine.left = true;
  end_run(ExitStatus::OutputLost);
}

void check_outputs() {
  if (const int error = audio_wav_error()) {
    audio_close_wav();
    say_lost("sound", g_machine.wav_path, error);
    end_lost();
  }
  if (trace_given_up()) end_lost();
  // A capture the window's key started has said its loss and ended; the
  // window goes on.
  if (capture_lost() && g_machine.capturing) end_lost();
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
    Device{nullptr, audio_wav_flush, nullptr},
    Device{mouse_reset, nullptr, nullptr},
    Device{nullptr, check_outputs, nullptr},
};

// Ctrl-Break with no handler of the program's own ends the program.
void end_on_break() { end_run(ExitStatus::Ok); }

void start_timeline() {
  timeline_start(g_machine.headless, kDevices, *g_machine.host);
  set_break_handler(end_on_break);
  set_rewind_handler(g_machine.program.rewind, g_machine.program.rewind_allowed);
}

// The time of day the run begins with, and the recording's first line
// (written at once, or once the files the line goes to are open).
void set_start(bool record) {
  if (g_machine.start_given) {
    const MachineStart& start = g_machine.start;
    set_time_of_day(start.year, start.month, start.day, start.hour, start.minute, start.second);
  }
  g_machine.first_line = start_line(bios_clock_seconds(), kRecordingVersion);
  if (record) record_line(0, g_machine.first_line);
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

std::vector<ScriptEvent> read_script(const std::string& path) {
  std::vector<ScriptEvent> events;
  if (std::string error; !read_script_file(path, events, error)) refuse(error);
  return events;
}

// No file the machine writes may be written over by another of them, nor
// overwrite the script or recording it plays or a file of the program's
// own: each would be lost without a word.
void keep_outputs_apart(const PlayedFile& played) {
  std::vector<OutputName> outputs;
  const Settings& given = settings();
  for (const auto& [setting, path] : {std::pair{"trace", given.trace}, std::pair{"wav", given.wav},
                                      std::pair{"record", given.record}, std::pair{"capture", given.capture}}) {
    if (!path.empty()) outputs.push_back({given.given_as(setting), path, false});
  }
  for (const ScriptEvent& event : g_machine.script) {
    if (event.verb == "snap") outputs.push_back({"the snap " + event.args[0], event.args[0], true});
  }
  if (const std::string clash = outputs_clash(outputs, played, g_machine.program.files); !clash.empty()) refuse(clash);
}

std::vector<ScriptEvent> read_recording(const std::string& path) {
  std::vector<ScriptEvent> events;
  if (std::string error; !read_recording_file(path, kRecordingVersion, events, error)) refuse(error);
  return events;
}

// The game's command line: --help and --version end the program at once,
// before anything is opened; a refused option says so with the hint.
std::vector<GivenOption> read_options() {
  if (!g_machine.program.takes_options) return {};
  CommandLine line;
  if (std::string error; !parse_command_line(command_line_words(), line, error)) refuse_option(error);
  if (line.asks == CommandLine::Asks::Help) std::fputs(usage_text().c_str(), stdout);
  if (line.asks == CommandLine::Asks::Version) std::fputs(version_text().c_str(), stdout);
  if (line.asks != CommandLine::Asks::Run) end_run(stdout_written() ? ExitStatus::Ok : ExitStatus::Failed);
  return line.options;
}

// The errno that making the file `path` would meet for certain (its folder
// missing, a folder of that name, a link that leads nowhere it could be
// made); 0 for none, or for no file given.
int cannot_make(const std::string& path, int links = 0) {
  if (path.empty()) return 0;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (errno != ENOENT) return errno;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // A link to nothing yet: the file would be made where it leads.
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size() || links >= 40) return ELOOP;
    const std::string to(target.data(), static_cast<std::size_t>(length));
    return cannot_make(to[0] == '/' || slash == std::string::npos ? to : folder + "/" + to, links + 1);
  }
  if (::stat(folder.c_str(), &status) != 0) return errno;
  return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

[[noreturn]] void cannot_write(const char* what, const std::string& path, int error) {
  fail(ExitStatus::OutputLost,
       std::string("cannot write the ") + what + " " + shown_name(path) + " (" + std::strerror(error) + ")");
}

// A window, a capture and snaps each load libraries of the host's.
bool loads_libraries(const Settings& given) {
  if (!given.headless || !given.capture.empty()) return true;
  return std::any_of(g_machine.script.begin(), g_machine.script.end(),
                     [](const ScriptEvent& event) { return event.verb == "snap"; });
}

void read_settings(bool headless_without_display) {
  const std::vector<GivenOption> options = read_options();
  if (std::string error; !load_settings(options, error)) {
    // Without the options they would have been taken: the fault is theirs.
    // Each says where the setting was given ("--scale: ...", "FILE line N,
    // NAME: ...", "Left is bound twice: ..."), or the file's "cannot read ...".
    if (std::string unused; !options.empty() && load_settings({}, unused)) refuse_option(error);
    refuse(error);
  }
  const Settings& given = settings();
  g_machine.headless = given.headless;
  g_machine.continuing = given.continue_run;
  PlayedFile played;  // what the run plays, which no output may write over
  if (!given.replay.empty() && g_machine.continuing) {
    refuse("a recording to watch and the game kept to continue cannot both be given");
  }
  if (!given.replay.empty()) {
    g_machine.watching = true;
    g_machine.script = read_recording(given.replay);
    played = {"the recording", given.replay};
  }
  if (g_machine.continuing && g_machine.program.offers_continue) {
    const std::string kept = kept_game_path();
    struct stat status {};
    if (!kept.empty() && ::stat(kept.c_str(), &status) == 0) {
      g_machine.script = read_recording(kept);
      played = {"the game kept to continue", kept};
    } else {
      report("there is no game to continue; a new one starts");
      g_machine.continuing = false;
    }
  }
  const std::string& script = given.script;
  const bool replaying = g_machine.watching || g_machine.continuing;
  if (!script.empty() && replaying) refuse("a script and a recording to play cannot both be given");
  if (!script.empty()) {
    g_machine.script = read_script(script);
    played = {"the script", script};
  }
  keep_outputs_apart(played);
  if (g_machine.program.library_run && loads_libraries(given)) {
    g_machine.program.library_run();
    end_run(ExitStatus::Failed);
  }
  // A run that goes on headless without a display may never open the window.
  if (!g_machine.headless && !headless_without_display) read_window_files();
  // A capture that would be refused is, and a file that cannot be made is
  // said, before any file is written over.
  if (std::string error; !given.capture.empty() && !capture_takes(given.capture, error)) refuse(error);
  const std::array<std::pair<const char*, std::string>, 4> outputs = {
      {{"trace", given.trace}, {"sound", given.wav}, {"recording", given.record}, {"video", given.capture}}};
  for (const auto& [what, path] : outputs) {
    if (const int error = cannot_make(path)) cannot_write(what, path, error);
  }
  if (const std::string& path = given.trace; !path.empty() && !trace_open(path)) cannot_write("trace", path, errno);
  if (const std::string& path = given.wav; !path.empty()) {
    if (!audio_open_wav(path)) cannot_write("sound", path, errno);
    g_machine.wav_path = path;
  }
  if (const std::string& path = given.record; !path.empty() && !record_open(path)) {
    cannot_write("recording", path, errno);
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
  Machine::Program program = std::move(g_machine.program);
  g_machine = Machine{};
  g_machine.program = std::move(program);
  read_settings(headless_without_display);
  if (!g_machine.headless) {
    g_machine.starting = true;
    g_machine.host = make_window_backend(headless_without_display);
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
  MachineStart& start = g_machine.start;
  const bool started = script_start(g_machine.script, start);
  if (!started && !g_machine.headless) start = local_start();
  g_machine.start_given = started || !g_machine.headless;
  // The recording begins with the machine's start, whichever it was.
  set_start(false);
  if (g_machine.program.offers_continue && !g_machine.headless) {
    // Every run in a window is kept as it goes, to be continued if it is left.
    // The game goes on where it cannot be; only leaving it loses it, and the
    // player is told now.
    g_machine.continue_path = kept_game_path();
    if (g_machine.continue_path.empty()) {
      report("cannot keep the game to continue: neither XDG_STATE_HOME nor HOME names a folder");
    } else {
      std::error_code error;
      std::filesystem::create_directories(state_folder(), error);
      const std::string part = g_machine.continue_path + ".part";
      if (const std::string why = continue_open(part); !why.empty()) {
        report("cannot keep the game to continue in " + shown_name(part) + " (" + why + ")");
        g_machine.continue_path.clear();
      }
    }
  }
  record_line(0, g_machine.first_line);
  const Nanos left_at = g_machine.script.empty() ? 0 : g_machine.script.back().at;
  script_load(std::move(g_machine.script), g_machine.headless, kHeadlessGrace);
  if (g_machine.continuing) script_catch_up_until(left_at);
  if (g_machine.watching) script_watch();
  g_machine.powered = true;
  std::atexit(power_off);
  // A closed terminal (SIGHUP) stops the program as Ctrl+C does, so that
  // its files end whole.
  take_stop_signals();
  // The window opens the sound device after its first frame (its failure
  // can take a tenth of a second that the first picture need not wait).
}

}  // namespace

void set_program_files(std::vector<std::string> files) { g_machine.program.files = std::move(files); }

void offer_continue() { g_machine.program.offers_continue = true; }

void set_library_run(void (*hand_over)()) { g_machine.program.library_run = hand_over; }

void take_options() { g_machine.program.takes_options = true; }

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
  leave_stop_signals();
  // The speaker falls silent with the power; the sound file ends here.
  speaker_port_write(0);
  speaker_settle();
  trace("end");
  const bool snaps = finish_snaps();
  // A video Ctrl+V started has said its loss, and no more: the run was not its.
  const bool video = capture_stop() || !g_machine.capturing;
  audio_close_device();
  const bool sound = audio_close_wav();
  const int wav_error = errno;
  // The timeline keeps a host to the end: a contact after this, from a
  // destructor, finds one that shows nothing.
  auto headless = make_headless_backend();
  timeline_set_host(*headless);
  g_machine.host = std::move(headless);
  // A run the player left (the window closed, Ctrl+C, the display lost) is
  // kept to continue; one that ended by itself keeps nothing. Only a run
  // the player played replaces or ends the one kept before it: not a replay
  // only watched, nor a kept run still being caught up (the new one holds
  // only part of it).
  if (!g_machine.continue_path.empty()) {
    const bool played = !script_watching() && !script_catching_up();
    const bool left = break_taken() || g_machine.left;
    continue_close(now(), played && left ? g_machine.continue_path : "");
    if (played && !left) std::remove(g_machine.continue_path.c_str());
  }
  const bool files = trace_close();
  if (!sound) say_lost("sound", g_machine.wav_path, wav_error);
  if (sound && files && snaps && video) return;
  // What is left of a file shows its fault only now, as the program ends,
  // from inside exit: the status that tells it must be given at once.
  std::fflush(nullptr);
  std::_Exit(status_code(ExitStatus::OutputLost));
}

void power_off_left() {
  g_machine.left = true;
  power_off();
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

void allow_rewind(void (*handler)(), bool (*allowed)()) {
  g_machine.program.rewind = handler;
  g_machine.program.rewind_allowed = allowed;
}

std::string not_begun_again() {
  if (const char* what = trace_file_on_pipe()) return std::string("the ") + what + " goes to a pipe";
  if (audio_wav_on_pipe()) return "the sound goes to a pipe";
  return "";
}

void power_cycle() {
  // The speaker falls silent as the power goes.
  speaker_port_write(0);
  speaker_settle();
  // The sound first: where it cannot begin again the run ends as it stood,
  // its trace and recordings whole.
  if (!g_machine.wav_path.empty()) {
    audio_close_wav();
    if (!audio_open_wav(g_machine.wav_path)) {
      say_lost("sound", g_machine.wav_path, errno);
      end_lost();
    }
  }
  trace_start_again();
  start_timeline();
  set_start(true);
}

}  // namespace pc
