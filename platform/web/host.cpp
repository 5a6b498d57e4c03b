// The browser host: the picture on the page's canvas, the keys from the
// page's key events by their place on the keyboard, the speaker through Web
// Audio. The program's waits give the browser its turn: the one sleep of the
// timeline becomes an asynchronous pause of the whole program (Asyncify).
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/display.h"
#include "platform/keyboard_controller.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "platform/vga.h"

// The page's side (web/index.html) defines window.Zindrel.
EM_JS(void, web_show, (const std::uint8_t* rgba, int width, int height),
      { Zindrel.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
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

namespace pc {
namespace {

class WebHost final : public Backend {
 public:
  Nanos present() override {
    const Nanos next = next_frame_start(now());
    if (!sound_opened_) sound_opened_ = audio_open_device();
    play_sound();
    // An unchanged picture is not made or drawn again.
    display_inputs(inputs_);
    if (inputs_ == shown_inputs_) return next;
    std::swap(inputs_, shown_inputs_);
    render_display(picture_);
    rgba_.resize(picture_.pixels.size() * 4);
    for (std::size_t i = 0; i < picture_.pixels.size(); ++i) {
      const std::uint32_t p = picture_.pixels[i];
      rgba_[4 * i] = static_cast<std::uint8_t>(p >> 16);
      rgba_[4 * i + 1] = static_cast<std::uint8_t>(p >> 8);
      rgba_[4 * i + 2] = static_cast<std::uint8_t>(p);
      rgba_[4 * i + 3] = 0xFF;
    }
    web_show(rgba_.data(), picture_.width, picture_.height);
    return next;
  }

  void pump() override {
    while (char* event = web_next_key()) {
      const bool pressed = event[0] == '1';
      const std::string code(event + 1);
      std::free(event);
      if (code == "Pause") {
        // Pause sends its six bytes on the press and nothing on the release.
        static constexpr std::uint8_t kPause[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
        if (pressed) {
          for (const std::uint8_t byte : kPause) keyboard_raw(byte);
        }
      } else if (const auto key = key_by_dom_code(code)) {
        host_key(*key, pressed);
      }
    }
  }

  Idle idle_until(Nanos target) override {
    const Nanos duration = clock_real_wait(target);
    if (duration >= kMillisecond) {
      emscripten_sleep(static_cast<unsigned>(duration / kMillisecond));
    }
    clock_advance_to(target);  // the rest, under a millisecond
    return Idle::Slept;
  }

  Nanos next_event(Nanos t, Nanos) override { return next_frame_start(t); }

 private:
  void play_sound() {
    const int count = audio_device_render(samples_);
    if (count > 0) web_play(samples_.data(), count, audio_device_rate());
  }

  Picture picture_;
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> inputs_;
  std::vector<std::uint8_t> shown_inputs_;
  std::vector<std::int16_t> samples_;
  bool sound_opened_ = false;
};

}  // namespace

std::unique_ptr<Backend> make_window_backend() { return std::make_unique<WebHost>(); }

}  // namespace pc
