// The window's picture made from the monitor's: scaled up by whole numbers
// (nearest neighbour), then linearly down to the 4:3 rectangle it fills, in
// one pass with weights worked out once per size. Only the rows of the
// output that a changed row of the input reaches are made again, so a still
// or nearly still picture costs almost nothing, and the window only has to
// copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class Scaler {
 public:
  // The picture's size, the rectangle's size, the whole-number factors of the
  // first step (each at least 1), and whether the second step smooths (else
  // the factors alone make the rectangle: integer scaling).
  void configure(int source_width, int source_height, int width, int height, int factor_x, int factor_y,
                 bool smooth);
  int width() const { return width_; }
  int height() const { return height_; }

  // Makes the rows of `out` (width x height, 0x00RRGGBB) that input rows
  // first to last - 1 reach; returns the output rows made, [begin, end).
  struct Rows {
    int begin = 0, end = 0;
  };
  Rows scale(const std::uint32_t* source, int first, int last, std::vector<std::uint32_t>& out) const;
  // The same into pixels of someone else's (a window's own surface, say),
  // with the picture's top left at left, top. Where it would not lie wholly
  // inside them nothing is made (no rows): a wrong place must not write
  // over memory that is not the picture's.
  struct Target {
    std::uint32_t* pixels = nullptr;
    std::size_t pitch = 0;  // pixels from one row to the next
    int width = 0, height = 0;
  };
  Rows scale(const std::uint32_t* source, int first, int last, const Target& out, int left, int top) const;

 private:
  // One output coordinate: the two input pixels it mixes and the weight of
  // the second, in 1/256.
  struct Tap {
    int a, b;
    std::uint32_t weight;
  };
  static std::vector<Tap> taps(int source, int length, int factor, bool smooth);

  int source_width_ = 0, source_height_ = 0, width_ = 0, height_ = 0;
  std::vector<Tap> columns_, rows_;
  // When each input pixel stands that many times across, unmixed; else 0.
  int column_factor_ = 0;
  // For each input row, the first and last output row that reads it.
  std::vector<int> first_reader_, last_reader_;
};

}  // namespace pc
