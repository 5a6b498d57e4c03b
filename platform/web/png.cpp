// Snaps in the browser: there is no PNG writer in the page's build (libpng
// stays native), so a snap is said to have failed and only its trace line
// remains, as the trace of a native run has it.
#include <string>

#include "platform/display.h"
#include "platform/report.h"

namespace pc {

bool write_png(const std::string&, const Picture&) { return false; }

void write_snap(std::string path, Picture) {
  report("cannot write the snap " + path);
}

// The page keeps no files: a snap there is a trace line, not a lost file.
bool finish_snaps() { return true; }

}  // namespace pc
