#include "platform/sdl/scaler.h"

#include <algorithm>
#include <cmath>

namespace pc {
namespace {

// a and b mixed, b by weight/256: red and blue in one multiply, green in
// another.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  if (weight == 0) return a;
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t red_blue = ((a & 0xFF00FF) * keep + (b & 0xFF00FF) * weight + 0x800080) >> 8 & 0xFF00FF;
  const std::uint32_t green = ((a & 0x00FF00) * keep + (b & 0x00FF00) * weight + 0x008000) >> 8 & 0x00FF00;
  return red_blue | green;
}

// Two rows mixed, b by weight/256, a byte (a colour component) at a time:
// the same sums as mix() makes, in a form the compiler turns into vector
// instructions.
void mix_rows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
              std::size_t bytes, std::uint32_t weight) {
  const auto keep = static_cast<std::uint16_t>(256 - weight);
  const auto take = static_cast<std::uint16_t>(weight);
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(a[i] * keep + b[i] * take + 0x80) >> 8);
  }
}

}  // namespace

std::vector<Scaler::Tap> Scaler::taps(int source, int length, int factor, bool smooth) {
  std::vector<Tap> taps(static_cast<std::size_t>(length));
  const int upscaled = source * factor;
  for (int o = 0; o < length; ++o) {
    if (!smooth) {
      const int i = std::min(o / factor, source - 1);
      taps[static_cast<std::size_t>(o)] = {i, i, 0};
      continue;
    }
    // The output pixel's centre in the upscaled picture, between the
    // centres of two of its pixels.
    const double at = std::clamp((o + 0.5) * upscaled / length - 0.5, 0.0, upscaled - 1.0);
    const int first = static_cast<int>(std::floor(at));
    const int second = std::min(first + 1, upscaled - 1);
    const int a = first / factor, b = second / factor;
    const auto weight = static_cast<std::uint32_t>(std::lround((at - first) * 256));
    taps[static_cast<std::size_t>(o)] = {a, b, a == b ? 0u : std::min(weight, 256u)};
  }
  return taps;
}

void Scaler::configure(int source_width, int source_height, int width, int height, int factor_x, int factor_y,
                       bool smooth) {
  source_width_ = source_width;
  source_height_ = source_height;
  width_ = smooth ? width : source_width * factor_x;
  height_ = smooth ? height : source_height * factor_y;
  columns_ = taps(source_width, width_, std::max(1, factor_x), smooth);
  rows_ = taps(source_height, height_, std::max(1, factor_y), smooth);
  // Each pixel exactly `factor` times across, unmixed: a copy loop, not taps.
  column_factor_ = width_ % source_width_ == 0 ? width_ / source_width_ : 0;
  for (std::size_t x = 0; column_factor_ > 0 && x < columns_.size(); ++x) {
    const Tap& tap = columns_[x];
    if (tap.weight != 0 || tap.a != static_cast<int>(x) / column_factor_) column_factor_ = 0;
  }
  first_reader_.assign(static_cast<std::size_t>(source_height), height_);
  last_reader_.assign(static_cast<std::size_t>(source_height), -1);
  for (int o = 0; o < height_; ++o) {
    for (const int r : {rows_[static_cast<std::size_t>(o)].a, rows_[static_cast<std::size_t>(o)].b}) {
      first_reader_[static_cast<std::size_t>(r)] = std::min(first_reader_[static_cast<std::size_t>(r)], o);
      last_reader_[static_cast<std::size_t>(r)] = std::max(last_reader_[static_cast<std::size_t>(r)], o);
    }
  }
}

Scaler::Rows Scaler::scale(const std::uint32_t* source, int first, int last, std::vector<std::uint32_t>& out) const {
  out.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  return scale(source, first, last, Target{out.data(), static_cast<std::size_t>(width_), width_, height_}, 0, 0);
}

Scaler::Rows Scaler::scale(const std::uint32_t* source, int first, int last, const Target& target, int left,
                           int top) const {
  if (!target.pixels || left < 0 || top < 0 || left + width_ > target.width || top + height_ > target.height ||
      static_cast<std::size_t>(target.width) > target.pitch) {
    return Rows{};
  }
  std::uint32_t* const out =
      target.pixels + static_cast<std::size_t>(top) * target.pitch + static_cast<std::size_t>(left);
  const std::size_t pitch = target.pitch;
  Rows rows{height_, 0};
  for (int r = std::max(first, 0); r < std::min(last, source_height_); ++r) {
    rows.begin = std::min(rows.begin, first_reader_[static_cast<std::size_t>(r)]);
    rows.end = std::max(rows.end, last_reader_[static_cast<std::size_t>(r)] + 1);
  }
  if (rows.begin >= rows.end) return Rows{};
  // Each input row once across, then the output rows down from two of them.
  std::vector<std::uint32_t> across_a(static_cast<std::size_t>(width_)), across_b(across_a.size());
  int row_a = -1, row_b = -1;
  const auto across = [&](int r, std::vector<std::uint32_t>& line) {
    const std::uint32_t* in = source + static_cast<std::size_t>(r) * static_cast<std::size_t>(source_width_);
    std::uint32_t* made = line.data();
    const std::size_t width = line.size();
    if (column_factor_ > 0) {  // a whole-number multiple of the width: each pixel repeated
      const auto factor = static_cast<std::size_t>(column_factor_);
      for (std::size_t x = 0; x * factor < width; ++x) std::fill_n(made + x * factor, factor, in[x]);
      return;
    }
    for (std::size_t x = 0; x < width; ++x) {
      const Tap& tap = columns_[x];
      made[x] = mix(in[tap.a], in[tap.b], tap.weight);
    }
  };
  for (int o = rows.begin; o < rows.end; ++o) {
    const Tap& tap = rows_[static_cast<std::size_t>(o)];
    if (tap.a != row_a) {
      if (tap.a == row_b) {
        std::swap(across_a, across_b);
        std::swap(row_a, row_b);
      } else {
        across(tap.a, across_a);
        row_a = tap.a;
      }
    }
    std::uint32_t* line = out + static_cast<std::size_t>(o) * pitch;
    if (tap.weight == 0) {
      std::copy(across_a.begin(), across_a.end(), line);
      continue;
    }
    if (tap.b != row_b) {
      across(tap.b, across_b);
      row_b = tap.b;
    }
    mix_rows(reinterpret_cast<const std::uint8_t*>(across_a.data()),
             reinterpret_cast<const std::uint8_t*>(across_b.data()), reinterpret_cast<std::uint8_t*>(line),
             across_a.size() * sizeof(std::uint32_t), tap.weight);
  }
  return rows;
}

}  // namespace pc
