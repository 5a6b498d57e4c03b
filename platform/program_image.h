// The program's own variables as DOS loaded it. A program the machine starts
// again from its beginning (a rewind) finds them as at its first start, as
// if loaded afresh from its file: each unit of the program names its
// variables once, beside them,
//
//   const pc::AsLoaded kLoaded{Gold_Num, MAN, BAD};
//
// after their definitions, so that what is kept is their first value.
#pragma once

#include <cstddef>
#include <type_traits>

namespace pc {

// Keeps the variable's bytes as they are now.
void keep_as_loaded(void* variable, std::size_t size);
// Every kept variable back as it was kept.
void load_program_image();

template <typename... Variables>
class AsLoaded {
 public:
  explicit AsLoaded(Variables&... variables) {
    static_assert((std::is_trivially_copyable_v<Variables> && ...),
                  "only plain values can be loaded again byte for byte");
    (keep_as_loaded(&variables, sizeof(Variables)), ...);
  }
};

}  // namespace pc
