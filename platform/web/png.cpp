// Snaps in the browser: there is no PNG writer in the page's build (libpng
// stays native), so a snap is said to have failed and only its trace line
// remains, as the trace of a native run has it.
#include <cstdio>
#include <string>

#include "platform/display.h"

namespace pc {

bool write_png(const std::string&, const Picture&) { return false; }

void write_snap(std::string path, Picture) {
  std::fprintf(stderr, "zindrel: cannot write the snap %s\n", path.c_str());
}

void finish_snaps() {}

}  // namespace pc
