#include "platform/sdl/presenter.h"

#include <algorithm>
#include <cstddef>

#include "platform/audio.h"
#include "platform/sdl/pause_overlay.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "platform/vga.h"

namespace pc {
namespace {

SDL_Rect sdl_rect(Rect r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

}  // namespace

Nanos Presenter::present() {
  // One frame of the monitor's 70 Hz at most; the next is due at its start.
  const Nanos next = next_frame_start(now());
  // Fast-forwarding, a picture comes at most every 1/60 s of real time, and
  // the frames between are not even looked at.
  constexpr auto kShownEvery = std::chrono::microseconds(16667);
  const auto at = std::chrono::steady_clock::now();
  if (fast_ && at - drawn_at_ < kShownEvery) return next;
  // One pass over the display's memory finds the rows that changed and
  // draws only them: a still screen costs that comparison and no more.
  const PictureRows changed = update_display(picture_, drawn_from_);
  if (changed.empty() && !stale_) return next;
  drawn_at_ = at;
  compose(changed);  // which takes and clears stale_: a window drawn again is drawn whole
  return next;
}

// The program sleeps: only the memory it wrote while awake can have changed
// the picture, so the next frame needs the host only if it did (or the
// window asked to be drawn again); otherwise a still screen wakes nobody
// until the program does, or a blink turns. Before the devices' own next
// moment nothing is compared.
Nanos Presenter::next_event(Nanos now, Nanos devices) const {
  const Nanos frame = next_frame_start(now);
  if (frame >= devices) return frame;
  if (stale_ || !display_shows(drawn_from_, frame)) return frame;
  return display_next_change(frame);
}

// Draws the kept picture into the window at the output's size of now,
// asked again each time: a resize or a change of mode may have changed it.
// The scaling is ours (scaler.h), into the window's own surface or one
// texture of the rectangle's size; only the rows a change of the picture
// reaches (`changed`, where the window holds the rest) are made and sent
// again, and SDL only copies.
void Presenter::compose(PictureRows changed) {
  const bool stale = stale_;
  stale_ = false;
  // Left without drawing, the window no longer holds the picture.
  const bool current = window_current_;
  window_current_ = false;
  const Size source{picture_.width, picture_.height};
  if (source.width <= 0 || source.height <= 0) return;
  SDL_Surface* const surface = window_.surface();
  Size output;
  if (surface) {
    output = Size{surface->w, surface->h};
  } else {
    if (!window_.renderer()) return;
    SDL_GetRendererOutputSize(window_.renderer(), &output.width, &output.height);
  }
  if (output.width <= 0 || output.height <= 0) return;
  const bool integer_scaling = settings().integer_scaling;
  const Rect screen = picture_rect(source, output, integer_scaling);
  if (screen.w <= 0 || screen.h <= 0) return;
  // Integer scaling too makes a picture larger than the output smaller, and
  // that only by filtering.
  const bool whole = whole_factors_only(source, screen, integer_scaling);
  const bool again = (!surface && !scaled_) || source != source_size_ || whole != scaled_whole_ ||
                     screen.w != scaled_rect_.w || screen.h != scaled_rect_.h;
  if (again && !fit(source, screen, whole, !surface)) return;
  scaled_rect_ = screen;
  // The window keeps what was drawn (its own surface, or SDL's software
  // renderer's) while nothing moved: then only the rows that changed are
  // made and drawn again. Any other renderer's back buffer is new each
  // frame: all of it, on black.
  const bool same_place = current && !again && !stale && output == shown_output_ && screen.x == shown_.x &&
                          screen.y == shown_.y && surface == shown_surface_;
  const PictureRows band = same_place ? changed : PictureRows{0, source.height};
  if (paused_) paused_picture(picture_, paused_pixels_);
  if (surface) {
    draw_on_surface(*surface, screen, same_place, band);
  } else {
    draw_with_renderer(screen, same_place, band);
  }
  window_current_ = true;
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

// The scaler made again for a new picture size, setting or rectangle, and
// with a renderer the texture it fills; false when there is no texture.
bool Presenter::fit(Size source, Rect screen, bool whole, bool texture) {
  // Whole-number factors first, so that the smoothing only ever shrinks.
  const Size factors = scale_factors(source, screen, whole);
  scaler_.configure(source.width, source.height, screen.w, screen.h, factors.width, factors.height, !whole);
  if (texture) {
    scaled_.reset(SDL_CreateTexture(window_.renderer(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    scaler_.width(), scaler_.height()));
    if (!scaled_) return false;
    SDL_SetTextureScaleMode(scaled_.get(), SDL_ScaleModeNearest);
  }
  source_size_ = source;
  scaled_whole_ = whole;
  return true;
}

// Straight into the window's pixels, and only the changed band sent.
void Presenter::draw_on_surface(SDL_Surface& surface, Rect screen, bool same_place, PictureRows band) {
  const Scaler::Target pixels{static_cast<std::uint32_t*>(surface.pixels),
                              static_cast<std::size_t>(surface.pitch) / sizeof(std::uint32_t), surface.w, surface.h};
  if (!same_place) SDL_FillRect(&surface, nullptr, 0);
  const Scaler::Rows rows = band.first < band.last
                                ? scaler_.scale(shown_pixels(), band.first, band.last, pixels, screen.x, screen.y)
                                : Scaler::Rows{};
  if (!same_place) {
    SDL_UpdateWindowSurface(window_.get());
  } else if (rows.end > rows.begin) {
    const SDL_Rect sent{screen.x, screen.y + rows.begin, scaler_.width(), rows.end - rows.begin};
    SDL_UpdateWindowSurfaceRects(window_.get(), &sent, 1);
  }
}

void Presenter::draw_with_renderer(Rect screen, bool same_place, PictureRows band) {
  SDL_Renderer* const renderer = window_.renderer();
  Scaler::Rows rows{0, scaler_.height()};
  if (band.first < band.last) {
    rows = scaler_.scale(shown_pixels(), band.first, band.last, scaled_pixels_);
    if (rows.end > rows.begin) {
      const SDL_Rect made{0, rows.begin, scaler_.width(), rows.end - rows.begin};
      SDL_UpdateTexture(scaled_.get(), &made,
                        scaled_pixels_.data() + static_cast<std::size_t>(rows.begin) * scaler_.width(),
                        scaler_.width() * static_cast<int>(sizeof(std::uint32_t)));
    }
  }
  if (window_.software_renderer() && same_place) {
    if (rows.end > rows.begin) {
      const SDL_Rect from{0, rows.begin, screen.w, rows.end - rows.begin};
      const SDL_Rect to{screen.x, screen.y + rows.begin, screen.w, rows.end - rows.begin};
      SDL_RenderCopy(renderer, scaled_.get(), &from, &to);
    }
  } else {
    // The whole output, whatever a change of size left of the viewport.
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer);
    const SDL_Rect to = sdl_rect(screen);
    SDL_RenderCopy(renderer, scaled_.get(), nullptr, &to);
  }
  SDL_RenderPresent(renderer);
}

}  // namespace pc
