#include "program_image.h"

#include <cstring>
#include <vector>

namespace pc {
namespace {

struct Kept {
  void* variable;
  std::vector<unsigned char> bytes;
};

// Built by the units' own start-up, before main: a function's static is
// there whichever unit comes first.
std::vector<Kept>& image() {
  static std::vector<Kept> kept;
  return kept;
}

}  // namespace

void keep_as_loaded(void* variable, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(variable);
  image().push_back(Kept{variable, std::vector<unsigned char>(bytes, bytes + size)});
}

void load_program_image() {
  for (const Kept& kept : image()) std::memcpy(kept.variable, kept.bytes.data(), kept.bytes.size());
}

}  // namespace pc
