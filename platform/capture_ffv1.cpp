/*
 * Codes a canvas by predicting each sample from its neighbours and writing the residuals as bits.
 * encode splits a row into three planes, line gathers zero residuals into runs, symbol codes the
 * others, and put and flush pack the bits into out_. The context states and the run index adapt
 * through the frame and are reset by encode, so no frame depends on another. The buffer encode
 * returns is overwritten by its next call.
 */
#include "capture_ffv1.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pc {
namespace {

// Three differences of 11 steps give 1331 contexts; each shares a state with its negative, which
// leaves 0 to 665.
constexpr int kContexts = (11 * 11 * 11 + 1) / 2;
constexpr int kPad = 3;   // room left of a row for its left neighbours
constexpr int kBits = 9;  // the transformed samples' width

// A neighbours' difference (as its low byte) to one of 11 steps.
constexpr std::array<int, 256> kQuant = [] {
  std::array<int, 256> q{};
  for (int i = 0; i < 256; ++i) {
    const int d = static_cast<std::int8_t>(i);
    const int a = d < 0 ? -d : d;
    const int step = a == 0 ? 0 : a == 1 ? 1 : a <= 4 ? 2 : a <= 11 ? 3 : a <= 34 ? 4 : 5;
    q[static_cast<std::size_t>(i)] = d < 0 ? -step : step;
  }
  return q;
}();

// The run lengths' steps, as log2 of each.
constexpr int kRunSteps[41] = {0, 0, 0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Wraps to 9 signed bits, -256 to 255: 300 becomes -212.
int fold(int v) { return static_cast<int>(static_cast<unsigned>(v) << (32 - kBits)) >> (32 - kBits); }

int median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

int context_of(const std::int16_t* cur, const std::int16_t* above, int x) {
  const int lt = above[x - 1], t = above[x], rt = above[x + 1], l = cur[x - 1];
  return kQuant[(l - lt) & 0xFF] + 11 * kQuant[(lt - t) & 0xFF] + 121 * kQuant[(t - rt) & 0xFF];
}

}  // namespace

Ffv1Rice::Ffv1Rice(int width, int height)
    : width_(width), height_(height), rows_(static_cast<std::size_t>(3 * 2 * (width + 2 * kPad))) {
  out_.reserve(static_cast<std::size_t>(width) * height);
}

void Ffv1Rice::put(int n, std::uint32_t value) {
  bits_ = (bits_ << n) | (value & ((std::uint64_t{1} << n) - 1));
  filled_ += n;
  while (filled_ >= 8) {
    filled_ -= 8;
    out_.push_back(static_cast<std::uint8_t>(bits_ >> filled_));
  }
}

void Ffv1Rice::flush() {
  if (filled_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_ << (8 - filled_)));
  bits_ = 0;
  filled_ = 0;
}

// A residual by its context's adaptive Golomb-Rice code.
void Ffv1Rice::symbol(Vlc& s, int v) {
  v = fold(v - s.bias);
  int k = 0;
  // The smallest k with count << k >= error_sum; a fresh state (1 and 4) gives 2.
  for (int i = s.count; i < s.error_sum; i += i) ++k;
  // A negative enough drift flips the bits, so that -1 rather than 0 gets the shortest code.
  const int code = v ^ ((2 * s.drift + s.count) >> 31);
  const auto folded = static_cast<std::uint32_t>(code >= 0 ? 2 * code : -2 * code - 1);
  constexpr int kLimit = 12;
  // e zeros, a 1, then the low k bits: folded 6 with k 2 goes out as 0110. From e = 12 on, 12
  // zeros and the value less 11 in 9 bits bound the length.
  if (const int e = static_cast<int>(folded >> k); e < kLimit) {
    put(e + k + 1, (1u << k) + (folded & ((1u << k) - 1)));
  } else {
    put(kLimit + kBits, folded - kLimit + 1);
  }
  s.error_sum += v < 0 ? -v : v;
  int drift = s.drift + v;
  int count = s.count;
  if (count == 128) {
    count >>= 1;
    drift >>= 1;
    s.error_sum >>= 1;
  }
  ++count;
  // Keeps drift between -count + 1 and 0; each time it leaves that range, bias moves one step
  // after it.
  if (drift <= -count) {
    s.bias = std::max(s.bias - 1, -128);
    drift = std::max(drift + count, -count + 1);
  } else if (drift > 0) {
    s.bias = std::min(s.bias + 1, 127);
    drift = std::min(drift - count, 0);
  }
  s.drift = drift;
  s.count = count;
}

// One plane's row. `same`: the row is the one above, so every residual is
// 0 and a run, once begun, lasts to the row's end.
void Ffv1Rice::line(const std::int16_t* cur, const std::int16_t* above, Vlc* states, bool same) {
  int run_count = 0;
  bool run = false;
  for (int x = 0; x < width_; ++x) {
    const int l = cur[x - 1], t = above[x];
    int diff = fold(cur[x] - median(l, l + t - above[x - 1], t));
    if (run && diff == 0) {
      if (same) {
        run_count += width_ - x;
        break;
      }
      ++run_count;
      continue;
    }
    int context = context_of(cur, above, x);
    // Mirrored neighbourhoods share a state, so the residual's sign turns with the context's.
    if (context < 0) context = -context, diff = fold(-diff);
    if (!run && context == 0) {
      run = true;
      if (diff == 0) {
        if (same) {
          run_count += width_ - x;
          break;
        }
        ++run_count;
        continue;
      }
    }
    if (run) {
      // Each full step costs a 1 and moves to the next entry; then a 0 and the remainder. A run of
      // 5 from index 0 gives 1111, then 01, and leaves the index at 3.
      for (; run_count >= 1 << kRunSteps[run_index_]; ++run_index_) {
        run_count -= 1 << kRunSteps[run_index_];
        put(1, 1);
      }
      put(1 + kRunSteps[run_index_], static_cast<std::uint32_t>(run_count));
      if (run_index_ > 0) --run_index_;
      run_count = 0;
      run = false;
      // A run ends only at a nonzero residual, so 0 is free here and the positive ones move down
      // by one.
      if (diff > 0) --diff;
    }
    symbol(states[context], diff);
  }
  if (run) {
    for (; run_count >= 1 << kRunSteps[run_index_]; ++run_index_) {
      run_count -= 1 << kRunSteps[run_index_];
      put(1, 1);
    }
    // The row's end closes the run, so a single 1 stands for whatever remains.
    if (run_count > 0) put(1, 1);
  }
}

const std::vector<std::uint8_t>& Ffv1Rice::encode(const std::uint32_t* canvas, std::ptrdiff_t stride) {
  out_.clear();
  states_.assign(2 * kContexts, Vlc{});
  std::fill(rows_.begin(), rows_.end(), std::int16_t{0});
  run_index_ = 0;
  const std::size_t span = static_cast<std::size_t>(width_ + 2 * kPad);
  for (int y = 0; y < height_; ++y) {
    const std::uint32_t* from = canvas + y * stride;
    const bool same = y > 0 && std::memcmp(from, from - stride, static_cast<std::size_t>(width_) * 4) == 0;
    std::int16_t* cur[3];
    std::int16_t* above[3];
    for (std::size_t p = 0; p < 3; ++p) {
      // The two row buffers of a plane swap roles by y's parity, so the last row becomes the one
      // above without a copy.
      cur[p] = rows_.data() + (2 * p + static_cast<std::size_t>(y & 1)) * span + kPad;
      above[p] = rows_.data() + (2 * p + static_cast<std::size_t>(~y & 1)) * span + kPad;
    }
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t v = from[x];
      const int b = static_cast<int>(v & 0xFF), g = static_cast<int>((v >> 8) & 0xFF);
      const int r = static_cast<int>((v >> 16) & 0xFF);
      // Pure red (255, 0, 0) gives cb 0 and cr 255, stored as 63, 256 and 511; the offset keeps
      // both differences positive.
      const int cb = b - g, cr = r - g;
      cur[0][x] = static_cast<std::int16_t>(g + ((cb + cr) >> 2));
      cur[1][x] = static_cast<std::int16_t>(cb + 256);
      cur[2][x] = static_cast<std::int16_t>(cr + 256);
    }
    for (std::size_t p = 0; p < 3; ++p) {
      // line reads one sample beyond either edge, so these must be set before it runs.
      cur[p][-1] = above[p][0];
      above[p][width_] = above[p][width_ - 1];
      line(cur[p], above[p], states_.data() + (p == 0 ? 0 : kContexts), same);
    }
  }
  flush();
  return out_;
}

}  // namespace pc
