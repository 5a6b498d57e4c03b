// The monitor's picture in the window, as a CRT showed it: 320 x 200 and
// 720 x 400 both fill a 4:3 screen. Stretching by a fraction with
// nearest-neighbour sampling would make uneven pixel rows, and linear
// filtering of the small picture would blur it. So, as Chocolate Doom does,
// the picture is first scaled by whole numbers (nearest neighbour) to at
// least the size it will have on screen, and only that large copy is
// filtered linearly down to the 4:3 rectangle. With the integer_scaling
// setting it is only scaled by whole numbers, one for each axis, and never
// filtered, wherever the picture fits the output at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/sdl/handles.h"
#include "platform/sdl/placement.h"
#include "platform/sdl/scaler.h"
#include "platform/sdl/window.h"

namespace pc {

class Presenter {
 public:
  explicit Presenter(Window& window) : window_(window) {}

  // Shows the monitor's picture if it changed; returns when the next frame
  // is due.
  Nanos present();
  // The next frame the window needs, for a program asleep from `now` while
  // the devices next act at `devices`.
  Nanos next_event(Nanos now, Nanos devices) const;

  // Fast-forward: the machine's frames come far faster than real ones, and
  // only about 60 of them a second are shown.
  void set_fast(bool on) { fast_ = on; }

  // The window asked to be drawn again (resized, exposed, restored).
  void redraw() { stale_ = true; }
  // A run begun again (rewound): its first picture is drawn whole and
  // traced, as a fresh run's is.
  void run_begun_again() {
    shown_once_ = false;
    stale_ = true;
  }
  // The renderer lost its textures with its device.
  void device_lost() {
    scaled_.reset();
    stale_ = true;
  }
  // While the machine is held still: the kept picture only, where the
  // window asked for it (the program's own picture may not change; a blink
  // is machine time too).
  void redraw_kept() {
    if (stale_) compose(PictureRows{});
  }
  // While paused the picture is shown dimmed, with PAUSED over it.
  void set_paused(bool on) {
    if (paused_ != on) stale_ = true;
    paused_ = on;
  }

  // Where the picture stands in the output, and the output's size.
  Rect shown() const { return shown_; }
  Size shown_output() const { return shown_output_; }

 private:
  void compose(PictureRows changed);
  bool fit(Size source, Rect screen, bool whole, bool texture);
  void draw_on_surface(SDL_Surface& surface, Rect screen, bool same_place, PictureRows band);
  void draw_with_renderer(Rect screen, bool same_place, PictureRows band);
  const std::uint32_t* shown_pixels() const { return paused_ ? paused_pixels_.data() : picture_.pixels.data(); }

  Window& window_;
  TexturePtr scaled_;  // the picture as the window shows it, made by scaler_
  Scaler scaler_;
  std::vector<std::uint32_t> scaled_pixels_;
  Size source_size_;
  Rect scaled_rect_;  // its size and place in the output
  bool scaled_whole_ = false;
  Picture picture_;                       // the picture last shown, kept through a pause
  std::vector<std::uint8_t> drawn_from_;  // what it was drawn from (update_display's)
  Rect shown_;                            // where it stands in the output
  Size shown_output_;
  // The window shows picture_ as it stood when last composed: then only
  // the rows changed since need drawing.
  bool window_current_ = false;
  bool stale_ = true;  // the window must be drawn again
  bool fast_ = false;  // fast-forward
  bool paused_ = false;
  std::vector<std::uint32_t> paused_pixels_;  // the picture as a pause shows it
  std::chrono::steady_clock::time_point drawn_at_{};  // the last picture shown, in real time
  bool shown_once_ = false;
  SDL_Surface* shown_surface_ = nullptr;  // the surface last drawn into
};

}  // namespace pc
