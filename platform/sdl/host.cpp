// The window: the monitor's picture in SDL2, and the host's events. Made of
// parts, each its own file: the window and what draws into it (window.cpp),
// the picture drawn (presenter.cpp), the keyboard and the mouse (input.cpp),
// the gamepads and the tests' virtual one, the screenshot key, and the X
// connection under it all (x11.cpp).
//
// Everything here belongs to the host and never to the program: a gamepad
// types the keys it stands for, the Pause key and a lost focus hold the
// whole machine still, Print Screen saves the picture, Ctrl+M mutes, Ctrl+F
// runs it fast and Ctrl+R rewinds it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/capture.h"
#include "platform/machine.h"
#include "platform/report.h"
#include "platform/text_lines.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/input.h"
#include "platform/sdl/loader.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/screenshots.h"
#include "platform/sdl/test_pad.h"
#include "platform/sdl/window.h"
#include "platform/sdl/x11.h"
#include "platform/settings.h"
#include "platform/timeline.h"
#include "platform/vga.h"

namespace pc {
namespace {

// A paused machine sleeps in the window system; a signal does not end that
// wait, so the pause looks this often whether the program was asked to stop.
constexpr int kPausedWakeMs = 250;

// While the machine is held still (paused): since when, for the clock to
// leave the span out should the program end in the meantime.
Nanos g_held_since = -1;

// The window system failed under the window: says so in one line, switches
// the machine off without the window system, and ends the process.
[[noreturn]] void end_without_window(const char* why) {
  g_window_system_lost = true;
  if (g_held_since >= 0) clock_hold(false);
  QuietStderr::speak();
  report(why);
  power_off_left();  // also while the host starts: then only the machine's files end
  // At once: atexit handlers and library destructors might talk to X again.
  std::fflush(nullptr);
  std::_Exit(status_code(ExitStatus::Failed));
}

// SDL's video and game controller subsystems: quit after everything made
// with them has gone.
class SdlSubsystems {
 public:
  SdlSubsystems() = default;
  SdlSubsystems(const SdlSubsystems&) = delete;
  SdlSubsystems& operator=(const SdlSubsystems&) = delete;
  ~SdlSubsystems() {
    if (!g_window_system_lost) SDL_Quit();
  }
  bool init() {
    QuietStderr quiet;  // probing for a window system is noisy where there is none
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    // Gamepads are a bonus: without them the keyboard still plays. SDL
    // would poll them every millisecond of every wait while one is plugged
    // in; the timeline's own contacts look at them instead (pump).
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    return true;
  }
};

class SdlHost final : public Backend {
 public:
  // False when there is no display; SDL_GetError() says why.
  bool open();
  Nanos present() override {
    // A run catching up (rewound, continued) shows only where it arrives.
    if (script_catching_up()) {
      caught_up_ = false;
      return next_frame_start(now());
    }
    if (!caught_up_) {
      presenter_.run_begun_again();
      // Its end gave the clock back to real time; Ctrl+F may still be held.
      if (fast_) clock_fast(true);
    }
    caught_up_ = true;
    return presenter_.present();
  }
  // A Ctrl+V video the run ended with (the power off stopped it) is said
  // as the key's second press says it; one lost on the way was said then.
  ~SdlHost() override {
    std::error_code unused;
    if (!video_path_.empty() && !capture_running() && std::filesystem::exists(video_path_, unused)) {
      report("video saved as " + shown_name(video_path_));
    }
  }
  void pump() override;
  Idle idle_until(Nanos target) override;
  Nanos next_event(Nanos now, Nanos devices) override { return presenter_.next_event(now, devices); }

 private:
  void handle(const SDL_Event& event);
  void hotkey(Hotkey key);
  void set_fullscreen(bool on) {
    presenter_.redraw();
    window_.set_fullscreen(on);
  }
  bool paused() const { return key_paused_ || focus_paused_; }
  void hold_machine();
  void update_title() {
    recording_ = capture_running();
    window_.set_title(paused(), muted_, recording_);
  }
  void toggle_video();
  // Fast-forward, while Ctrl+F or a pad's right shoulder is held: no wait
  // sleeps, about 60 pictures a second, and no sound.
  void fast_forward(bool on) {
    if (on == fast_) return;
    fast_ = on;
    clock_fast(on);
    presenter_.set_fast(on);
    audio_device_mute(muted_ || fast_);
  }

  SdlSubsystems sdl_;  // first, so that it is destroyed last
  Window window_;
  Presenter presenter_{window_};
  Input input_;
  Gamepads gamepads_{input_.held()};
  TestPad test_pad_;
  XConnection x_;
  bool key_paused_ = false;    // by the Pause key
  bool focus_paused_ = false;  // by the window losing the focus
  bool muted_ = false;
  bool recording_ = false;  // as the title says
  std::string video_path_;  // of Ctrl+V's capture
  bool fast_key_ = false;  // Ctrl+F held
  bool fast_ = false;
  bool caught_up_ = true;  // no run catching up was shown nothing since
};


bool SdlHost::open() {
  set_window_hints();
  watch_x_display_from_start(end_without_window);
  if (!sdl_.init()) return false;
  // Without a window system SDL falls back to drivers that draw nowhere; a
  // window nobody sees is no display, unless someone asked for it by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no window system; SDL found only its %s driver", driver.c_str());
    return false;
  }
  if (driver == "x11") watch_x_display(end_without_window);
  if (!window_.open(driver)) return false;
  if (driver == "x11") x_ = XConnection(window_.get());
  if (settings().fullscreen) set_fullscreen(true);
  window_.show();
  return test_pad_.attach();
}

void SdlHost::pump() {
  // Catching up takes a fraction of a second, in which nothing the player
  // does could reach the run: the window's events wait for its end.
  if (script_catching_up()) return;
  test_pad_.play();
  gamepads_.update();
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (paused()) hold_machine();
  if (recording_ != capture_running()) update_title();  // a capture lost ends by itself
}

// The whole machine stands still until the pause ends: the timeline waits
// here, in its own call of pump, so no device moves and no interrupt comes;
// the clock leaves the time out, and the speaker is silent. The program finds
// everything as it left it. Keys held go up as the pause begins, so that
// nothing runs on, and none pressed meanwhile reaches the program (the
// gamepads are not even looked at until it ends).
void SdlHost::hold_machine() {
  g_held_since = now();
  clock_hold(true);
  input_.held().release_all();
  gamepads_.forget_held();
  fast_forward(fast_key_);
  audio_device_hold(true);
  update_title();
  presenter_.set_paused(true);
  while (paused() && !break_requested()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPausedWakeMs)) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    presenter_.redraw_kept();
  }
  // A closed window or a signal ends the pause: the program is to stop.
  key_paused_ = focus_paused_ = false;
  presenter_.set_paused(false);
  clock_hold(false);
  g_held_since = -1;
  audio_device_hold(false);
  update_title();
}

void SdlHost::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:  // also what closing the (only) window posts
      request_break();
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_.device_lost();  // the next present makes new textures
      break;
    case SDL_WINDOWEVENT:
      presenter_.redraw();  // resized, exposed, restored
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && settings().pause_on_focus_loss) {
        focus_paused_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && focus_paused_) {
        focus_paused_ = false;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      hotkey(input_.key_event(event.key, paused()));
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!paused()) input_.mouse_event(window_.get(), presenter_.shown(), presenter_.shown_output());
      break;
    default:
      gamepads_.handle(event, paused());
      fast_forward(fast_key_ || gamepads_.fast_forward_held());
      break;
  }
}

void SdlHost::hotkey(Hotkey key) {
  switch (key) {
    case Hotkey::None:
      break;
    case Hotkey::Fullscreen:
      set_fullscreen(!window_.fullscreen());
      break;
    case Hotkey::Mute:
      muted_ = !muted_;
      audio_device_mute(muted_ || fast_);
      update_title();
      break;
    case Hotkey::Pause:
      key_paused_ = !key_paused_;
      break;
    case Hotkey::Screenshot:
      save_screenshot();
      break;
    case Hotkey::Video:
      toggle_video();
      break;
    case Hotkey::Rewind:
      request_rewind();
      break;
    case Hotkey::FastForward:
    case Hotkey::FastForwardEnd:
      fast_key_ = key == Hotkey::FastForward;
      fast_forward(fast_key_ || gamepads_.fast_forward_held());
      break;
  }
}

// Ctrl+V: a capture of the picture and the sound from now on, beside the
// screenshots; again, and it ends. Its loss is said and the game goes on.
// The capture setting's video is the whole run's: Ctrl+V leaves it be.
void SdlHost::toggle_video() {
  if (capture_running() && video_path_.empty()) {
    report("a video of the whole run is being captured (the capture setting): Ctrl+V leaves it be");
  } else if (capture_running()) {
    if (capture_stop()) report("video saved as " + shown_name(video_path_));
    video_path_.clear();
  } else {
    video_path_ = dated_path(".mkv");
    std::string error;
    if (capture_start(video_path_, true, error) == CaptureStart::Started) {
      report("recording video to " + shown_name(video_path_));
    } else {
      std::remove(video_path_.c_str());  // the name taken for it
      report(error);
      video_path_.clear();
    }
  }
  update_title();
}

Backend::Idle SdlHost::idle_until(Nanos target) {
  // Sleep in the window system, so that a key press wakes the program at
  // once; the timeline takes the event.
  const Nanos duration = clock_real_wait(target);
  if (x_ && duration > 0) {
    if (x_.woken_within(duration)) return Idle::Woken;
    clock_advance_to(target);  // a poll may end a little early
    return Idle::Slept;
  }
  const auto ms = static_cast<int>(duration / kMillisecond);
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms)) return Idle::Woken;
  clock_advance_to(target);  // the rest, under a millisecond
  return Idle::Slept;
}

}  // namespace

void read_window_files() { TestPad::read_file(); }

std::unique_ptr<Backend> make_window_backend(bool headless_without) {
  const auto no_display = [&](const std::string& why) {
    report("no display available (" + why + "); " +
           (headless_without ? "going on without a window" : "set ZINDREL_VIDEO=headless to run without a window"));
    return nullptr;
  };
  if (!sdl_library_loaded()) return no_display("SDL2 cannot be loaded");
  auto backend = std::make_unique<SdlHost>();
  if (!backend->open()) return no_display(SDL_GetError());
  return backend;
}

}  // namespace pc
