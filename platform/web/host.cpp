// The browser host: the picture on the page's canvas, the keys from the
// page (the keyboard by the keys' places, the touch controls and the
// gamepads, merged there), the speaker through Web Audio. The program's waits
// give the browser its turn: each becomes one timer of the page's for the
// next moment something is due, an asynchronous pause of the whole program
// (Asyncify) that a key or a pause of the page's ends early.
//
// As in the window, the pause belongs to the host: the page decides when
// the machine is held (the Pause key, the page left, its Keys panel open),
// and the machine stands still here until it goes on, its clock leaving the
// span out.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/script.h"
#include "platform/vga.h"
#include "platform/web/audio.h"

// The page's side (web/index.html) defines window.Zindrel.
// Rows [first, last) of the picture changed; the others are as last shown.
EM_JS(void, web_show, (const std::uint8_t* rgba, int width, int height, int first, int last), {
  Zindrel.show(HEAPU8.subarray(rgba + first * width * 4, rgba + last * width * 4), width, height, first, last);
});
// The next key event as "1Code" (pressed) or "0Code" (released), or null.
EM_JS(char*, web_next_key, (), {
  const key = Zindrel.nextKey();
  if (!key) return 0;
  const text = (key.down ? "1" : "0") + key.code;
  const size = lengthBytesUTF8(text) + 1;
  const copy = _malloc(size);
  stringToUTF8(text, copy, size);
  return copy;
});
EM_JS(void, web_play, (const std::int16_t* samples, int count, int rate),
      { Zindrel.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate); });
// Whether the page holds the machine still, and the wait until it lets go.
EM_JS(int, web_paused, (), { return Zindrel.paused() ? 1 : 0; });
EM_ASYNC_JS(void, web_hold, (), { await Zindrel.untilGoingOn(); });
// One timer of `ms`; 1 when a key or a pause ended it early.
EM_ASYNC_JS(int, web_sleep, (double ms), { return await Zindrel.sleep(ms); });
// Whether the page plays sound at all (running, not muted, not at zero).
EM_JS(int, web_sound_heard, (), { return Zindrel.soundHeard() ? 1 : 0; });
// Whether the page's fast-forward (Ctrl+F, its button) is held.
EM_JS(int, web_fast, (), { return Zindrel.fast() ? 1 : 0; });

// The machine's moment, for the page's rewind and the run it keeps.
extern "C" EMSCRIPTEN_KEEPALIVE double zindrel_moment_ms() {
  return static_cast<double>(pc::now()) / static_cast<double>(pc::kMillisecond);
}
// Whether the run is a replay only watched (no key has taken it over), and
// whether it is still catching up (continued, rewound): the page keeps
// nothing of it then, and the run it keeps stays as it was.
extern "C" EMSCRIPTEN_KEEPALIVE int zindrel_watching() { return pc::script_watching() ? 1 : 0; }
extern "C" EMSCRIPTEN_KEEPALIVE int zindrel_catching_up() { return pc::script_catching_up() ? 1 : 0; }

namespace pc {
namespace {

// A timer wakes the whole browser, at a cost of its own each time. So the
// page wakes the program at most once a frame while the picture moves or
// the speaker sounds, and only every quarter of a second once the screen has
// been still and silent for a second: the device events due meanwhile (the
// game's timer ticks 36 times a second) are then run through at once, the
// machine's moments as they were. A key or a pause wakes it at once.
constexpr Nanos kStillAfter = 1 * kSecond;
constexpr Nanos kStillStep = 250 * kMillisecond;
// How far behind real time that may leave the machine, with a timer's own
// lateness: made up at once, not kept (see arrived).
constexpr Nanos kMadeUp = kStillStep + 30 * kMillisecond;

class WebHost final : public Backend {
 public:
  // A frame whose successor real time has reached already (the machine
  // catching up after a long timer) would never be seen: the page draws only
  // the last picture it was given before its next animation frame. It is
  // looked at before the machine next waits instead. Fast, each frame is.
  Nanos present() override {
    const Nanos next = next_frame_start(now());
    picture_due_ = !clock_is_fast() && clock_paced_now() >= next;
    if (!picture_due_) show();
    return next;
  }

  void pump() override {
    if (const bool fast = web_fast() != 0; fast != fast_) {
      fast_ = fast;
      clock_fast(fast);
    }
    while (char* event = web_next_key()) {
      const bool pressed = event[0] == '1';
      const std::string code(event + 1);
      std::free(event);
      if (const auto key = key_by_dom_code(code)) host_key(*key, pressed);
    }
    // The page let go of the keys held as the pause began: the program
    // has just been told, and finds them up when it goes on.
    if (web_paused()) hold_machine();
  }

  // The wait lasts until its moment of real time, or a little past it (see
  // above), as one timer of the page's; a picture changed or the speaker's
  // sound end a timer earlier, at the next frame, to be shown or handed over,
  // and the wait goes on. A key or a pause of the page's ends it. No busy
  // wait: what is left under a millisecond, more than a timer can do, runs
  // to the next frame instead.
  Idle idle_until(Nanos target) override {
    // Fast-forwarding, or a kept run catching up (continued, rewound).
    if (clock_is_fast()) return fast_wait(target);
    for (;;) {
      const Nanos real = clock_paced_now();  // the machine moment real time stands at
      if (real >= target) return arrived(target, real);
      if (picture_due_) show();
      const Nanos frame = next_event(real, target);
      Nanos wake = std::min(wake_for(target, real), frame);
      if (wake - real < kMillisecond) wake = std::max(wake, next_frame_start(real));
      const double ms = std::ceil(static_cast<double>(wake - real) / static_cast<double>(kMillisecond));
      if (web_sleep(ms)) return Idle::Woken;  // a key, or a pause
      if (frame < target) show();
    }
  }

  // The frame the page needs next, from real moment `t`, while the program
  // sleeps: one for a picture the program changed before it slept, and one
  // each while the speaker has something to be heard. A still, silent screen
  // wakes nobody (a text blink is the machine's own moment: it shows when
  // the wait ends). Nothing after the devices' own next moment is looked for.
  Nanos next_event(Nanos t, Nanos devices) override {
    const Nanos frame = next_frame_start(t);
    if (frame >= devices) return kNever;
    if (sound_due() || !display_shows(drawn_from_, now())) return frame;
    return kNever;
  }

 private:
  // Fast: no wait waits, but the page gets its turn (and a picture) once a
  // frame of real time, or it would freeze while the machine races.
  Idle fast_wait(Nanos target) {
    constexpr double kTurnMs = 16;
    clock_advance_to(target);
    if (const double real = emscripten_get_now(); real - turn_at_ >= kTurnMs) {
      turn_at_ = real;
      show();
      if (web_sleep(0)) return Idle::Woken;
    }
    return Idle::Slept;
  }

  // When the page wakes for a wait until `target`: the frame's end it falls
  // in, or on a screen long still the next quarter second.
  Nanos wake_for(Nanos target, Nanos real) const {
    if (real - active_at_ < kStillAfter) return next_frame_start(target - 1);
    return (target + kStillStep - 1) / kStillStep * kStillStep;
  }

  // A wait whose moment real time has passed. The page's timers end late,
  // by a millisecond or up to a step above: that much is made up, the wait
  // taken to end where real time stands, as a woken one does (the timeline
  // catches the clock up), so that timer after timer never leaves the
  // machine behind. More than that (a busy or throttled page, a slow
  // program) stays behind, as the clock keeps it.
  static Idle arrived(Nanos target, Nanos real) {
    if (real - target <= kMadeUp) return Idle::Woken;
    clock_advance_to(target);
    return Idle::Slept;
  }

  bool sound_due() const { return sound_opened_ && web_audio_busy() && web_sound_heard(); }

  // The sound due, and the picture as it stands now if it changed: only the
  // rows that changed are made, converted and handed over again; an
  // unchanged picture not at all.
  void show() {
    picture_due_ = false;
    if (!sound_opened_) sound_opened_ = audio_open_device();
    play_sound();
    const PictureRows rows = update_display(picture_, drawn_from_);
    if (rows.empty()) return;
    active_at_ = clock_paced_now();
    const auto width = static_cast<std::size_t>(picture_.width);
    rgba_.resize(picture_.pixels.size() * 4);
    for (std::size_t i = rows.first * width; i < rows.last * width; ++i) {
      const std::uint32_t p = picture_.pixels[i];
      rgba_[4 * i] = static_cast<std::uint8_t>(p >> 16);
      rgba_[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
      rgba_[4 * i + 2] = static_cast<std::uint8_t>(p);
      rgba_[4 * i + 3] = 0xFF;
    }
    web_show(rgba_.data(), picture_.width, picture_.height, rows.first, rows.last);
  }

  // Silence is not handed over: a block with the speaker off all through
  // it would only be played as nothing.
  void play_sound() {
    const bool heard = sound_due() && !fast_;
    const int count = audio_device_render(samples_);
    if (count > 0 && heard) {
      active_at_ = clock_paced_now();
      web_play(samples_.data(), count, audio_device_rate());
    }
  }

  // The whole machine stands still until the page goes on: the timeline
  // waits here, in its own call of pump, so no device moves and no
  // interrupt comes, and the pacing leaves the span out. Keys pressed
  // meanwhile are the page's and never reach the program.
  void hold_machine() {
    clock_hold(true);
    web_hold();
    clock_hold(false);
  }

  Picture picture_;
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> drawn_from_;  // what the picture was drawn from (update_display)
  std::vector<std::int16_t> samples_;
  bool sound_opened_ = false;
  bool picture_due_ = false;  // a frame passed over while catching up, not looked at yet
  Nanos active_at_ = 0;  // the real moment a changed picture or a sound was last handed over
  bool fast_ = false;    // fast-forwarding: no sound, a picture a frame
  double turn_at_ = 0;   // the real moment (ms) the page last had its turn while fast
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(bool) { return std::make_unique<WebHost>(); }

void read_window_files() {}

}  // namespace pc
