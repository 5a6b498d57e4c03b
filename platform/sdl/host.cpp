// The window: the monitor picture in SDL2, and the host's events.
//
// The picture is shown as a CRT showed it: 320 x 200 and 720 x 400 both fill a
// 4:3 screen. Stretching by a fraction with nearest-neighbour sampling would
// make uneven pixel rows, and linear filtering of the small picture would blur
// it. So, as Chocolate Doom does, the picture is first scaled by whole numbers
// (nearest neighbour) to at least the size it will have on screen, and only
// that large copy is filtered linearly down to the 4:3 rectangle. With the
// integer_scaling setting it is only scaled by whole numbers, one for each
// axis, and never filtered.
//
// Everything else here belongs to the host and never to the program: a
// gamepad types the keys it stands for, the Pause key and a lost focus hold
// the whole machine still, Print Screen saves the picture, Ctrl+M mutes.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/timeline.h"
#include "platform/vga.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/scaler.h"
#include "platform/trace.h"
#include "platform/sdl/loader.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "Zindrel";
constexpr const char* kWindowClass = "zindrel";
// The window at scale 1: the 4:3 screen, as wide as the graphics screen.
constexpr int kScaleWidth = 320;
constexpr int kScaleHeight = 240;

// The stick stands for an arrow once it is pushed half its travel, and lets
// go only below a third: in between it keeps what it was, so a stick held
// near the edge does not chatter.
constexpr int kStickPress = 16384;
constexpr int kStickRelease = 10923;

// A paused machine sleeps in the window system; a signal does not end that
// wait, so the pause looks this often whether the program was asked to stop.
constexpr int kPausedWakeMs = 250;

// How often SDL looks for a gamepad plugged in while none is.
constexpr Nanos kPadLookInterval = 100 * kMillisecond;

// Set when the window system has failed under the window: from then on
// nothing made with SDL's video is destroyed, since that talks to a server
// that is gone (SDL waits on the dead connection for the window's unmapping,
// forever) or refuses. The process is ending; the server frees the rest.
bool g_abandoned = false;
// While the machine is held still (paused): since when, for the clock to
// leave the span out should the program end in the meantime.
Nanos g_held_since = -1;

struct SdlDeleter {
  void operator()(SDL_Window* window) const {
    if (!g_abandoned) SDL_DestroyWindow(window);
  }
  void operator()(SDL_Renderer* renderer) const {
    if (!g_abandoned) SDL_DestroyRenderer(renderer);
  }
  void operator()(SDL_Texture* texture) const {
    if (!g_abandoned) SDL_DestroyTexture(texture);
  }
  void operator()(SDL_GameController* controller) const {
    if (!g_abandoned) SDL_GameControllerClose(controller);
  }
  void operator()(SDL_Joystick* joystick) const {
    if (!g_abandoned) SDL_JoystickClose(joystick);
  }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using ControllerPtr = std::unique_ptr<SDL_GameController, SdlDeleter>;
using JoystickPtr = std::unique_ptr<SDL_Joystick, SdlDeleter>;

// Owns SDL itself: quits it after everything made with it has gone.
class SdlLibrary {
 public:
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (!g_abandoned) SDL_Quit();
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

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// A graphics device the system could draw OpenGL with (a DRM node, or
// NVIDIA's own); without one, Mesa's OpenGL is drawn by the CPU.
bool graphics_device_present() {
  std::error_code error;
  if (fs::exists("/dev/nvidia0", error)) return true;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// The scaler's pixels are 0x00RRGGBB.
bool surface_format_fits(const SDL_Surface* surface) {
  const SDL_PixelFormat* format = surface->format;
  return format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0x00FF00 &&
         format->Bmask == 0x0000FF;
}

// The largest 4:3 rectangle in the middle of the output; the rest stays black.
SDL_Rect screen_rect(Size output) {
  int width = output.width;
  int height = output.height;
  if (width * 3 > height * 4) {
    width = height * 4 / 3;
  } else {
    height = width * 3 / 4;
  }
  return SDL_Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

// Whole-number factors for each axis, so that the upscaled picture is at
// least as large as the screen rectangle and the final filtering only shrinks.
Size upscaled_size(Size source, const SDL_Rect& screen, Size max_texture) {
  const auto factor = [](int target, int length, int limit) {
    int f = std::max(1, (target + length - 1) / length);
    if (limit > 0) f = std::max(1, std::min(f, limit / length));
    return f;
  };
  return Size{source.width * factor(screen.w, source.width, max_texture.width),
              source.height * factor(screen.h, source.height, max_texture.height)};
}

// Integer scaling: the largest picture made of whole-number factors, one per
// axis, that fits the output and stands within 15 % of 4:3 (320 x 200 by 5
// and 6 is exactly 4:3 at 1600 x 1200); where none does, the largest equal
// factors. Centred on black.
SDL_Rect integer_rect(Size source, Size output) {
  constexpr double kAspect = 4.0 / 3.0;
  constexpr double kTolerance = 0.15;
  const int most_x = std::max(1, output.width / source.width);
  const int most_y = std::max(1, output.height / source.height);
  int best_x = 0, best_y = 0;
  long best_area = -1;
  double best_error = 0;
  for (int sx = 1; sx <= most_x; ++sx) {
    for (int sy = 1; sy <= most_y; ++sy) {
      const double aspect = static_cast<double>(sx * source.width) / (sy * source.height);
      const double error = std::abs(aspect / kAspect - 1.0);
      if (error > kTolerance) continue;
      const long area = static_cast<long>(sx * source.width) * (sy * source.height);
      if (area > best_area || (area == best_area && error < best_error)) {
        best_x = sx, best_y = sy, best_area = area, best_error = error;
      }
    }
  }
  if (best_area < 0) best_x = best_y = std::min(most_x, most_y);
  const int width = source.width * best_x;
  const int height = source.height * best_y;
  return SDL_Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

// Xlib's own handlers print their text and call exit(), and exit's
// power_off would tear the window down through the failed connection. These
// say it in one line, switch the machine off without the window system, and
// end the process without atexit handlers or library destructors, which
// might talk to X again.
[[noreturn]] void end_without_window(const char* why) {
  g_abandoned = true;
  if (g_held_since >= 0) clock_hold(now() - g_held_since);
  std::fprintf(stderr, "zindrel: %s\n", why);
  power_off();
  std::fflush(nullptr);
  std::_Exit(1);
}

// The connection broke: the server ended, or someone killed our client.
int on_x_io_error(Display*) { end_without_window("the display was lost"); }

// A request the server refused; Xlib's default ends the program on any.
// The window destroyed by someone else makes every request on it fail.
int on_x_error(Display*, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) {
    end_without_window("the display was lost (the window was destroyed)");
  }
  char why[96];
  std::snprintf(why, sizeof why, "the window system refused a request (X error %u, request %u.%u)",
                static_cast<unsigned>(event->error_code), static_cast<unsigned>(event->request_code),
                static_cast<unsigned>(event->minor_code));
  end_without_window(why);
}

// Xlib is loaded by SDL; its functions are taken from the library SDL loaded.
template <typename Fn>
Fn xlib(const char* name) {
  void* const x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return nullptr;
  const auto fn = reinterpret_cast<Fn>(dlsym(x11, name));
  dlclose(x11);  // SDL keeps it loaded
  return fn;
}

// Waiting on the X connection itself: a sleep of SDL's own pumps the events
// and looks through Xlib's queue several times over, some twenty system
// calls a wake, and only to the millisecond. This is one poll, to the
// nanosecond, after Xlib's queue is found empty and its requests are sent.
struct XConnection {
  Display* display = nullptr;
  int fd = -1;
  int (*events_queued)(Display*, int) = nullptr;
  explicit operator bool() const { return display && fd >= 0 && events_queued; }
};

XConnection x_connection(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  const auto connection_number = xlib<int (*)(Display*)>("XConnectionNumber");
  if (!connection_number) return {};
  XConnection x;
  x.display = info.info.x11.display;
  x.fd = connection_number(x.display);
  x.events_queued = xlib<int (*)(Display*, int)>("XEventsQueued");
  return x;
}

void watch_x_display() {
  if (const auto set_io_handler = xlib<XIOErrorHandler (*)(XIOErrorHandler)>("XSetIOErrorHandler")) {
    set_io_handler(on_x_io_error);
  }
  if (const auto set_handler = xlib<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler")) set_handler(on_x_error);
}

// SDL's full screen on X is a request to the window manager. On a bare X
// server nobody carries it out, yet SDL takes the window for as large as the
// screen and draws a picture of that size into the unchanged window: an
// enlarged corner of it shows, and stays after going back, since no resize
// ever comes to tell SDL otherwise. So without a window manager the window
// itself is moved over the screen. One is there when the root window names
// its supporting window (the EWMH check SDL itself relies on).
bool x_window_manager_running(SDL_Window* window) {
  SDL_SysWMinfo info{};
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* const display = info.info.x11.display;
  const auto intern_atom = xlib<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
  const auto get_property =
      xlib<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                   unsigned char**)>("XGetWindowProperty");
  const auto free_data = xlib<int (*)(void*)>("XFree");
  if (!intern_atom || !get_property || !free_data) return true;
  const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = get_property(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                  &format, &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data) free_data(data);
  return found;
}

// ---- the screenshot key ----

// $XDG_PICTURES_DIR, else ~/Pictures, else the current folder.
fs::path pictures_folder() {
  std::error_code error;
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures) {
    if (fs::is_directory(pictures, error)) return pictures;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    const fs::path folder = fs::path(home) / "Pictures";
    if (fs::is_directory(folder, error)) return folder;
  }
  return {};
}

// zindrel-YYYY-MM-DD-HH-MM-SS.png, with -2, -3, ... when taken within a second.
fs::path screenshot_path() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zindrel-%Y-%m-%d-%H-%M-%S", &local);
  const fs::path folder = pictures_folder();
  std::error_code error;
  for (int n = 1;; ++n) {
    const std::string name = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
    const fs::path path = folder / name;
    if (!fs::exists(path, error)) return path;
  }
}

// ---- the gamepad: the keys it stands for ----

enum PadKey { kPadLeft, kPadRight, kPadUp, kPadDown, kPadSpace, kPadEnter, kPadEsc, kPadKeys };
constexpr const char* kPadKeyNames[kPadKeys] = {"left", "right", "up", "down", "space", "enter", "esc"};
constexpr std::uint8_t bit(PadKey key) { return static_cast<std::uint8_t>(1u << key); }

std::optional<PadKey> pad_button_key(std::uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kPadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kPadDown;
    case SDL_CONTROLLER_BUTTON_A: return kPadSpace;  // the south button
    case SDL_CONTROLLER_BUTTON_START: return kPadEnter;
    case SDL_CONTROLLER_BUTTON_BACK: return kPadEsc;
    default: return std::nullopt;
  }
}

// An open controller and what it holds down of the pad's keys.
struct Pad {
  ControllerPtr controller;
  SDL_JoystickID id = -1;
  std::uint8_t buttons = 0;  // the D-pad and the three buttons
  std::uint8_t stick = 0;    // the left stick's directions
};

// One stick axis, with the dead zone and the hysteresis above.
void stick_axis(std::uint8_t& bits, int value, PadKey negative, PadKey positive) {
  for (const auto& [key, travel] : {std::pair{negative, -value}, std::pair{positive, value}}) {
    const bool on = travel >= ((bits & bit(key)) ? kStickRelease : kStickPress);
    bits = static_cast<std::uint8_t>(on ? bits | bit(key) : bits & ~bit(key));
  }
}

// For the tests: ZINDREL_TEST_GAMEPAD=FILE attaches SDL's virtual game
// controller and moves it as the file says, at machine times, one command a
// line: "MS axis N VALUE" or "MS button N 0|1" (N in SDL's game controller
// numbering; # starts a comment).
struct PadCommand {
  Nanos at = 0;
  bool axis = false;
  int index = 0;
  int value = 0;
};

bool read_pad_commands(const char* path, std::vector<PadCommand>& commands, std::string& error) {
  std::ifstream file(path);
  if (!file) return error = "cannot be read", false;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    double ms = 0;
    std::string verb, rest;
    if (!(words >> ms)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      return error = "line " + std::to_string(number) + " has no time", false;
    }
    PadCommand command;
    command.at = static_cast<Nanos>(ms * static_cast<double>(kMillisecond));
    const bool read = static_cast<bool>(words >> verb >> command.index >> command.value);
    command.axis = verb == "axis";
    const int limit = command.axis ? int{SDL_CONTROLLER_AXIS_MAX} : int{SDL_CONTROLLER_BUTTON_MAX};
    if (!read || (verb != "axis" && verb != "button") || (words >> rest) || command.index < 0 ||
        command.index >= limit || command.value < (command.axis ? -32768 : 0) ||
        command.value > (command.axis ? 32767 : 1)) {
      return error = "line " + std::to_string(number) + " is not \"MS axis N VALUE\" or \"MS button N 0|1\"", false;
    }
    commands.push_back(command);
  }
  std::stable_sort(commands.begin(), commands.end(),
                   [](const PadCommand& a, const PadCommand& b) { return a.at < b.at; });
  return true;
}

// ---- the window ----

class SdlBackend final : public Backend {
 public:
  SdlBackend();
  // False when there is no display; SDL_GetError() says why.
  bool open();
  Nanos present() override;
  void pump() override;
  Idle idle_until(Nanos target) override;
  Nanos next_event(Nanos now, Nanos devices) override;

 private:
  // Sources that hold a PC key down; the program sees it held while any does.
  static constexpr std::uint8_t kByKeyboard = 1;
  static constexpr std::uint8_t kByPad = 2;

  void handle(const SDL_Event& event);
  void key_event(const SDL_KeyboardEvent& key);
  void mouse_event();
  void pad_added(int device_index);
  void pad_removed(SDL_JoystickID id);
  Pad* pad(SDL_JoystickID id);
  void pads_changed();
  void press(PcKey key, std::uint8_t source);
  void release(PcKey key, std::uint8_t source);
  void release_everything();
  bool paused() const { return key_paused_ || focus_paused_; }
  void hold_machine();
  void update_title();
  void screenshot();
  bool attach_test_pad();
  void play_test_pad();
  bool make_window(bool with_renderer);
  bool use_window_surface();
  bool renderer_is_software_gl();
  void compose();
  bool fullscreen() const;
  void set_fullscreen(bool on);

  SdlLibrary sdl_;  // first, so that it is destroyed last
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr scaled_;    // the picture as the window shows it, made by scaler_
  Scaler scaler_;
  std::vector<std::uint32_t> scaled_pixels_;
  std::vector<std::uint32_t> scaled_from_;  // the monitor picture scaled_ was made from
  Size source_size_;
  SDL_Rect scaled_rect_{};  // its size and place in the output
  bool scaled_whole_ = false;
  Picture picture_;      // the picture last shown, kept through a pause
  SDL_Rect shown_{};     // where it stands in the output
  Size shown_output_;
  std::vector<std::uint8_t> shown_inputs_;  // what the window shows now was made from these
  bool stale_ = true;           // the window must be drawn again
  bool shown_once_ = false;
  bool software_ = false;  // SDL's software renderer: the window's surface keeps what was drawn
  // No renderer: the scaler draws into the window's own surface (where the
  // only OpenGL is drawn by the CPU, under X).
  bool surface_ = false;
  SDL_Surface* shown_surface_ = nullptr;  // the surface last drawn into
  bool swallow_enter_ = false;  // the Enter of Alt+Enter is the window's
  bool swallow_m_ = false;      // and the M of Ctrl+M
  bool key_paused_ = false;     // by the Pause key
  bool focus_paused_ = false;   // by the window losing the focus
  bool muted_ = false;
  std::string title_;
  // Without a window manager full screen is the window moved over the screen.
  bool by_hand_ = false;
  bool full_by_hand_ = false;
  SDL_Rect windowed_{};  // where the window stood before
  // Per PC key (code, plus 0x80 when extended): the sources holding it.
  std::array<std::uint8_t, 256> held_{};
  std::array<PcKey, kPadKeys> pad_keys_{};
  std::vector<Pad> pads_;
  std::uint8_t pad_held_ = 0;  // the pad's keys the program holds
  JoystickPtr test_pad_;
  std::vector<PadCommand> test_commands_;
  std::size_t next_command_ = 0;
  Nanos pads_looked_at_ = -kSecond;  // when SDL last looked for gamepads plugged in
  XConnection x_;
};

SdlBackend::SdlBackend() {
  for (int key = 0; key < kPadKeys; ++key) pad_keys_[key] = *key_by_name(kPadKeyNames[key]);
}

bool SdlBackend::open() {
  // Presenting must never wait for the host's vertical blank: the machine
  // keeps its own 70 Hz.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // Switching away from full screen should not minimise the game.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The window's class, whatever the program file is called: the desktop
  // entry (StartupWMClass=zindrel) finds the window by it.
  setenv("SDL_VIDEO_X11_WMCLASS", kWindowClass, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kWindowClass, 0);
  SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
  if (!sdl_.init()) return false;
  // Without a window system SDL falls back to drivers that draw nowhere; a
  // window nobody sees is no display, unless someone asked for it by name.
  const std::string driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && !std::getenv("SDL_VIDEODRIVER")) {
    SDL_SetError("no window system; SDL found only its %s driver", driver.c_str());
    return false;
  }
  if (driver == "x11") watch_x_display();
  // OpenGL drawn by the CPU (as under Xvfb, or without a GPU driver) costs
  // many times what drawing into the window's own pixels does for this
  // picture. Without a graphics device it can only be that, and is not even
  // tried; with one, the renderer says what draws it.
  const bool choose = !std::getenv("SDL_RENDER_DRIVER");
  const bool own_pixels = choose && driver == "x11";
  if (own_pixels && !graphics_device_present()) {
    if (!use_window_surface()) return false;
  } else {
    if (!make_window(true)) return false;
    if (choose && renderer_is_software_gl()) {
      renderer_.reset();
      window_.reset();
      if (own_pixels) {
        if (!use_window_surface()) return false;
      } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        if (!make_window(true)) return false;
      }
    }
  }
  if (renderer_) {
    if (SDL_RendererInfo info{}; SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
      software_ = std::string(info.name) == "software";
    }
  }
  by_hand_ = !x_window_manager_running(window_.get());
  if (driver == "x11") x_ = x_connection(window_.get());
  if (settings().fullscreen) set_fullscreen(true);
  SDL_ShowWindow(window_.get());
  return attach_test_pad();
}

bool SdlBackend::make_window(bool with_renderer) {
  // Made hidden, so that it appears at once in full screen when asked to.
  const int scale = settings().scale;
  window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, scale * kScaleWidth,
                                 scale * kScaleHeight,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (!window_) return false;
  title_ = kTitle;
  if (!with_renderer) return true;
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_TARGETTEXTURE));
  return renderer_ != nullptr;
}

bool SdlBackend::use_window_surface() {
  // The window's pixels in shared memory with the X server, not a texture
  // SDL would make for them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  surface_ = true;
  return make_window(false);
}

bool SdlBackend::renderer_is_software_gl() {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) != 0) return false;
  if (std::string(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  if (!name) return false;
  const std::string renderer(reinterpret_cast<const char*>(name));
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (renderer.find(software) != std::string::npos) return true;
  }
  return false;
}

Nanos SdlBackend::present() {
  // One frame of the monitor's 70 Hz at most; the next is due at its start.
  const Nanos next = next_frame_start(now());
  // An unchanged picture is not made or drawn again: a still screen costs
  // a comparison of its memory a frame.
  if (!stale_ && display_shows(shown_inputs_, now())) return next;
  display_inputs(shown_inputs_);
  stale_ = false;
  render_display(picture_);
  compose();
  return next;
}

// The program sleeps: only the memory it wrote while awake can have changed
// the picture, so the next frame needs the host only if it did (or the
// window asked to be drawn again); otherwise a still screen wakes nobody
// until the program does, or a blink turns. Before the devices' own next
// moment nothing is compared.
Nanos SdlBackend::next_event(Nanos now, Nanos devices) {
  const Nanos frame = next_frame_start(now);
  if (frame >= devices) return frame;
  if (stale_ || !display_shows(shown_inputs_, frame)) return frame;
  return display_next_change(frame);
}

// Draws the kept picture into the window at the output's size of now,
// asked again each time: a resize or a change of mode may have changed it.
// The scaling is ours (scaler.h), into the window's own surface or one
// texture of the rectangle's size; only the rows a change of the picture
// reaches are made and sent again, and SDL only copies.
void SdlBackend::compose() {
  const bool stale = stale_;
  stale_ = false;
  const Size source{picture_.width, picture_.height};
  if (source.width <= 0 || source.height <= 0) return;
  SDL_Surface* surface = nullptr;
  Size output;
  if (surface_) {
    surface = SDL_GetWindowSurface(window_.get());
    if (!surface || !surface_format_fits(surface)) {
      // No surface, or one that keeps pixels some other way: SDL's software
      // renderer converts.
      surface_ = false;
      surface = nullptr;
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
      software_ = true;
    }
    if (surface) output = Size{surface->w, surface->h};
  }
  if (!surface_) {
    if (!renderer_) return;
    SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
  }
  if (output.width <= 0 || output.height <= 0) return;
  const bool whole = settings().integer_scaling;
  const SDL_Rect screen = whole ? integer_rect(source, output) : screen_rect(output);
  if (screen.w <= 0 || screen.h <= 0) return;
  const bool again = (!surface_ && !scaled_) || source != source_size_ || whole != scaled_whole_ ||
                     screen.w != scaled_rect_.w || screen.h != scaled_rect_.h;
  if (again) {
    // Whole-number factors first, so that the smoothing only ever shrinks.
    const Size up = whole ? Size{screen.w, screen.h} : upscaled_size(source, screen, Size{});
    scaler_.configure(source.width, source.height, screen.w, screen.h, up.width / source.width,
                      up.height / source.height, !whole);
    if (!surface_) {
      scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      scaler_.width(), scaler_.height()));
      if (!scaled_) return;
      SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeNearest);
    }
    source_size_ = source;
    scaled_whole_ = whole;
    scaled_from_.clear();
  }
  scaled_rect_ = screen;
  // The window keeps what was drawn (its own surface, or SDL's software
  // renderer's) while nothing moved: then only the rows that changed are
  // made and drawn again. Any other renderer's back buffer is new each
  // frame: all of it, on black.
  const bool same_place = !again && !stale && output == shown_output_ && screen.x == shown_.x &&
                          screen.y == shown_.y && surface == shown_surface_;
  // The rows of the picture that differ from those last scaled.
  int first = 0, last = source.height;
  if (same_place && scaled_from_.size() == picture_.pixels.size()) {
    const auto row = [&](int y) {
      return std::equal(picture_.pixels.begin() + y * source.width, picture_.pixels.begin() + (y + 1) * source.width,
                        scaled_from_.begin() + y * source.width);
    };
    while (first < last && row(first)) ++first;
    while (last > first && row(last - 1)) --last;
  }
  if (surface_) {
    // Straight into the window's pixels, and only the changed band sent.
    auto* const pixels = static_cast<std::uint32_t*>(surface->pixels);
    const auto pitch = static_cast<std::size_t>(surface->pitch) / sizeof(std::uint32_t);
    if (!same_place) SDL_FillRect(surface, nullptr, 0);
    const Scaler::Rows rows =
        first < last ? scaler_.scale(picture_.pixels.data(), first, last,
                                     pixels + static_cast<std::size_t>(screen.y) * pitch + screen.x, pitch)
                     : Scaler::Rows{};
    if (!same_place) {
      SDL_UpdateWindowSurface(window_.get());
    } else if (rows.end > rows.begin) {
      const SDL_Rect band{screen.x, screen.y + rows.begin, scaler_.width(), rows.end - rows.begin};
      SDL_UpdateWindowSurfaceRects(window_.get(), &band, 1);
    }
  } else {
    Scaler::Rows rows{0, scaler_.height()};
    if (first < last) {
      rows = scaler_.scale(picture_.pixels.data(), first, last, scaled_pixels_);
      if (rows.end > rows.begin) {
        const SDL_Rect band{0, rows.begin, scaler_.width(), rows.end - rows.begin};
        SDL_UpdateTexture(scaled_.get(), &band,
                          scaled_pixels_.data() + static_cast<std::size_t>(rows.begin) * scaler_.width(),
                          scaler_.width() * static_cast<int>(sizeof(std::uint32_t)));
      }
    }
    if (software_ && same_place) {
      if (rows.end > rows.begin) {
        const SDL_Rect from{0, rows.begin, screen.w, rows.end - rows.begin};
        const SDL_Rect to{screen.x, screen.y + rows.begin, screen.w, rows.end - rows.begin};
        SDL_RenderCopy(renderer_.get(), scaled_.get(), &from, &to);
      }
    } else {
      // The whole output, whatever a change of size left of the viewport.
      SDL_RenderSetViewport(renderer_.get(), nullptr);
      SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
      SDL_RenderClear(renderer_.get());
      SDL_RenderCopy(renderer_.get(), scaled_.get(), nullptr, &screen);
    }
    SDL_RenderPresent(renderer_.get());
  }
  if (first < last) scaled_from_ = picture_.pixels;
  if (!shown_once_) {
    shown_once_ = true;
    trace("frame");  // the first picture in the window: launch to here is the start-up's cost
    // The sound device only now: opening it, or failing to where there is
    // none, takes a good part of the start-up's time.
    audio_open_device();
  }
  shown_ = screen;
  shown_output_ = output;
  shown_surface_ = surface;
}

bool SdlBackend::fullscreen() const {
  if (by_hand_) return full_by_hand_;
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlBackend::set_fullscreen(bool on) {
  stale_ = true;
  SDL_Window* const window = window_.get();
  if (!by_hand_) {
    SDL_SetWindowFullscreen(window, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    return;
  }
  if (on == full_by_hand_) return;
  if (on) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &bounds) != 0) return;
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
  } else {
    SDL_SetWindowSize(window, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
  }
  full_by_hand_ = on;
}

void SdlBackend::update_title() {
  std::string title = kTitle;
  if (paused() || muted_) {
    title += " (";
    if (paused()) title += "paused";
    if (paused() && muted_) title += ", ";
    if (muted_) title += "muted";
    title += ")";
  }
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void SdlBackend::pump() {
  play_test_pad();
  // A gamepad in use is read at every pump; without one, looking for one
  // plugged in a few times a second is soon enough.
  if (const Nanos t = now(); !pads_.empty() || t - pads_looked_at_ >= kPadLookInterval) {
    pads_looked_at_ = t;
    SDL_GameControllerUpdate();  // plugged in, pulled out, moved
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  if (paused()) hold_machine();
}

// The whole machine stands still until the pause ends: the timeline waits
// here, in its own call of pump, so no device moves and no interrupt comes;
// the clock leaves the time out, and the speaker is silent. The program finds
// everything as it left it. Keys held go up as the pause begins, so that
// nothing runs on, and none pressed meanwhile reaches the program (the
// gamepads are not even looked at until it ends).
void SdlBackend::hold_machine() {
  g_held_since = now();
  release_everything();
  audio_device_hold(true);
  update_title();
  while (paused() && !break_requested()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kPausedWakeMs)) {
      handle(event);
      while (SDL_PollEvent(&event)) handle(event);
    }
    // The kept picture only, where the window asks for it: the program's
    // own picture may not change (a blink is machine time too).
    if (stale_) compose();
  }
  // A closed window or a signal ends the pause: the program is to stop.
  key_paused_ = focus_paused_ = false;
  clock_hold(now() - g_held_since);
  g_held_since = -1;
  audio_device_hold(false);
  update_title();
}

void SdlBackend::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:  // also what closing the (only) window posts
      request_break();
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures went with the device; the next present makes new ones.
      scaled_.reset();
      stale_ = true;
      break;
    case SDL_WINDOWEVENT:
      stale_ = true;  // resized, exposed, restored: draw it again
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && settings().pause_on_focus_loss) {
        focus_paused_ = true;
      } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && focus_paused_) {
        focus_paused_ = false;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key_event(event.key);
      break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (!paused()) mouse_event();
      break;
    case SDL_CONTROLLERDEVICEADDED:
      pad_added(event.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      pad_removed(event.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (Pad* const p = pad(event.cbutton.which); p && !paused()) {
        if (const auto key = pad_button_key(event.cbutton.button)) {
          p->buttons = static_cast<std::uint8_t>(event.cbutton.state == SDL_PRESSED ? p->buttons | bit(*key)
                                                                                    : p->buttons & ~bit(*key));
          pads_changed();
        }
      }
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (Pad* const p = pad(event.caxis.which); p && !paused()) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_axis(p->stick, event.caxis.value, kPadLeft, kPadRight);
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stick_axis(p->stick, event.caxis.value, kPadUp, kPadDown);
        pads_changed();
      }
      break;
    default:
      break;
  }
}

void SdlBackend::key_event(const SDL_KeyboardEvent& key) {
  const bool pressed = key.type == SDL_KEYDOWN;
  const bool first = pressed && key.repeat == 0;
  const SDL_Scancode code = key.keysym.scancode;
  // The window's own keys, never the program's.
  if (code == SDL_SCANCODE_RETURN && pressed && (key.keysym.mod & KMOD_ALT) != 0) {
    if (first) set_fullscreen(!fullscreen());
    swallow_enter_ = true;
    return;
  }
  if (code == SDL_SCANCODE_RETURN && !pressed && swallow_enter_) {
    swallow_enter_ = false;
    return;
  }
  if (code == SDL_SCANCODE_M && pressed && (key.keysym.mod & KMOD_CTRL) != 0) {
    if (first) {
      muted_ = !muted_;
      audio_device_mute(muted_);
      update_title();
    }
    swallow_m_ = true;
    return;
  }
  if (code == SDL_SCANCODE_M && !pressed && swallow_m_) {
    swallow_m_ = false;
    return;
  }
  if (code == SDL_SCANCODE_PAUSE) {
    if (first) key_paused_ = !key_paused_;
    return;
  }
  if (code == SDL_SCANCODE_PRINTSCREEN) {
    if (first) screenshot();
    return;
  }
  if (paused()) return;
  // A held key repeats its make code as the host repeats it.
  // SDL's scancodes are the keys' USB HID usages.
  const auto pc = key_by_usage(static_cast<std::uint16_t>(code));
  if (!pc) return;
  if (pressed) {
    press(*pc, kByKeyboard);
  } else {
    release(*pc, kByKeyboard);
  }
}

std::size_t held_index(PcKey key) { return key.code | (key.extended ? 0x80u : 0u); }

void SdlBackend::press(PcKey key, std::uint8_t source) {
  std::uint8_t& by = held_[held_index(key)];
  const bool down = by != 0;
  by |= source;
  // The keyboard's repeats go through; a second source adds nothing.
  if (!down || source == kByKeyboard) host_key(key, true);
}

void SdlBackend::release(PcKey key, std::uint8_t source) {
  std::uint8_t& by = held_[held_index(key)];
  if ((by & source) == 0) return;  // went up already (a pause), or never went down here
  by = static_cast<std::uint8_t>(by & ~source);
  if (by == 0) host_key(key, false);
}

void SdlBackend::release_everything() {
  for (std::size_t i = 0; i < held_.size(); ++i) {
    if (held_[i] == 0) continue;
    held_[i] = 0;
    host_key(PcKey{static_cast<std::uint8_t>(i & 0x7F), (i & 0x80) != 0}, false);
  }
  // A button or stick still held after the pause counts once it moves again.
  for (Pad& p : pads_) p.buttons = p.stick = 0;
  pad_held_ = 0;
}

Pad* SdlBackend::pad(SDL_JoystickID id) {
  for (Pad& p : pads_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void SdlBackend::pad_added(int device_index) {
  ControllerPtr controller(SDL_GameControllerOpen(device_index));
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get()));
  if (pad(id)) return;  // told twice (at start-up); the extra handle closes
  pads_.push_back(Pad{std::move(controller), id});
}

void SdlBackend::pad_removed(SDL_JoystickID id) {
  std::erase_if(pads_, [id](const Pad& p) { return p.id == id; });
  if (!paused()) pads_changed();
}

// What all pads together hold, against what the program was told: the keys
// let go first, so that a stick thrown from down to up never holds both.
void SdlBackend::pads_changed() {
  std::uint8_t want = 0;
  for (const Pad& p : pads_) want |= p.buttons | p.stick;
  for (const bool pressing : {false, true}) {
    for (int key = 0; key < kPadKeys; ++key) {
      const std::uint8_t b = bit(static_cast<PadKey>(key));
      if (((want ^ pad_held_) & b) == 0 || ((want & b) != 0) != pressing) continue;
      if (pressing) {
        press(pad_keys_[key], kByPad);
      } else {
        release(pad_keys_[key], kByPad);
      }
    }
  }
  pad_held_ = want;
}

// The picture as the program drew it, as a snap takes it.
void SdlBackend::screenshot() {
  Picture picture;
  render_display(picture);
  const fs::path path = screenshot_path();
  if (write_png(path.string(), picture)) {
    std::fprintf(stderr, "zindrel: screenshot saved as %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "zindrel: cannot write the screenshot %s\n", path.c_str());
  }
}

bool SdlBackend::attach_test_pad() {
  const char* const path = std::getenv("ZINDREL_TEST_GAMEPAD");
  if (!path || !*path) return true;
  std::string error;
  if (!read_pad_commands(path, test_commands_, error)) {
    std::fprintf(stderr, "zindrel: ZINDREL_TEST_GAMEPAD=%s: %s\n", path, error.c_str());
    std::exit(2);
  }
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index >= 0) test_pad_.reset(SDL_JoystickOpen(index));
  if (!test_pad_) {
    SDL_SetError("the test gamepad could not be attached: %s", SDL_GetError());
    return false;
  }
  return true;
}

void SdlBackend::play_test_pad() {
  const Nanos t = now();
  for (; next_command_ < test_commands_.size() && test_commands_[next_command_].at <= t; ++next_command_) {
    const PadCommand& command = test_commands_[next_command_];
    if (command.axis) {
      SDL_JoystickSetVirtualAxis(test_pad_.get(), command.index, static_cast<Sint16>(command.value));
    } else {
      SDL_JoystickSetVirtualButton(test_pad_.get(), command.index, static_cast<Uint8>(command.value));
    }
  }
}

void SdlBackend::mouse_event() {
  // The window's point over the picture, in the driver's 640 x 200 units.
  int x = 0, y = 0;
  const Uint32 buttons = SDL_GetMouseState(&x, &y);
  Size window;
  SDL_GetWindowSize(window_.get(), &window.width, &window.height);
  if (shown_.w <= 0 || shown_.h <= 0 || window.width <= 0 || window.height <= 0) return;
  // Window points to output pixels (they differ on a high-density screen).
  const int px = x * shown_output_.width / window.width;
  const int py = y * shown_output_.height / window.height;
  const int driver_x = std::clamp((px - shown_.x) * 640 / shown_.w, 0, 639);
  const int driver_y = std::clamp((py - shown_.y) * 200 / shown_.h, 0, 199);
  std::uint8_t bits = 0;
  if (buttons & SDL_BUTTON_LMASK) bits |= 1;
  if (buttons & SDL_BUTTON_RMASK) bits |= 2;
  if (buttons & SDL_BUTTON_MMASK) bits |= 4;
  host_mouse(driver_x, driver_y, bits);
}

Backend::Idle SdlBackend::idle_until(Nanos target) {
  // Sleep in the window system, so that a key press wakes the program at
  // once; the timeline takes the event.
  const Nanos duration = target - now();
  if (x_ && duration > 0) {
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return Idle::Woken;
    if (x_.events_queued(x_.display, QueuedAfterFlush) > 0) return Idle::Woken;
    pollfd connection{x_.fd, POLLIN, 0};
    const timespec timeout{static_cast<std::time_t>(duration / kSecond), static_cast<long>(duration % kSecond)};
    if (ppoll(&connection, 1, &timeout, nullptr) > 0) return Idle::Woken;
    clock_advance_to(target);  // a poll may end a little early
    return Idle::Slept;
  }
  const auto ms = static_cast<int>(duration / kMillisecond);
  if (ms > 0 && SDL_WaitEventTimeout(nullptr, ms)) return Idle::Woken;
  clock_advance_to(target);  // the rest, under a millisecond
  return Idle::Slept;
}

}  // namespace

std::unique_ptr<Backend> make_window_backend() {
  if (!sdl_library_loaded()) {
    std::fprintf(stderr, "zindrel: no display available (SDL2 cannot be loaded); set ZINDREL_VIDEO=headless to run without a window\n");
    return nullptr;
  }
  auto backend = std::make_unique<SdlBackend>();
  if (!backend->open()) {
    std::fprintf(stderr, "zindrel: no display available (%s); set ZINDREL_VIDEO=headless to run without a window\n",
                 SDL_GetError());
    return nullptr;
  }
  return backend;
}

}  // namespace pc
