#include "progress.h"

namespace progress {

std::uint16_t procent = 0;
std::uint16_t tmp_procent = 0;
std::uint8_t curs_x = 0;
std::uint8_t curs_y = 0;

void Reset() {
  procent = 0;
  tmp_procent = 0;
  curs_x = 0;
  curs_y = 0;
}

std::uint64_t NextChange(std::uint64_t done, std::uint64_t total, std::uint16_t shown, ValueFn value) {
  if (done >= total || value(total, total) == shown) return total + 1;
  std::uint64_t low = done + 1;  // may still show `shown`
  std::uint64_t high = total;    // shows something else
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (value(middle, total) == shown) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

}  // namespace progress
