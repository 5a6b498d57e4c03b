// FFV1 as the lossless capture writes it, done here rather than by FFmpeg:
// version 1, RGB through its reversible transform, Golomb-Rice with run
// mode, the small context model, every frame a key frame. The pictures are
// mostly runs (the graphics screen's rows come doubled, the borders black),
// which this encoder crosses a whole row at a time where FFmpeg's takes each
// sample's context first; the bits are the same as FFmpeg's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Ffv1Rice {
 public:
  Ffv1Rice(int width, int height);
  // A frame's coded samples (what follows the key frame's header), of the
  // canvas (0x00RRGGBB, its rows `stride` words apart).
  const std::vector<std::uint8_t>& encode(const std::uint32_t* canvas, std::ptrdiff_t stride);

 private:
  struct Vlc {
    int drift = 0, error_sum = 4, bias = 0, count = 1;
  };
  void line(const std::int16_t* cur, const std::int16_t* above, Vlc* states, bool same);
  void symbol(Vlc& state, int v);
  void put(int n, std::uint32_t value);
  void flush();

  int width_, height_;
  std::vector<std::int16_t> rows_;  // 3 planes x 2 rows, each with room either side
  std::vector<Vlc> states_;         // the green plane's contexts, then blue's and red's
  std::vector<std::uint8_t> out_;
  std::uint64_t bits_ = 0;
  int filled_ = 0;
  int run_index_ = 0;
};

}  // namespace pc
