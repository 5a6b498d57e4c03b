// The picture the window shows while the machine is held still: the
// program's own, dimmed to half, with PAUSED across its middle, so that a
// pause is seen in full screen too, where there is no title to say it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace pc {

// `out` becomes the picture's pixels so marked. The letters stand in
// blocks of the picture's own pixels, the same share of the screen in
// either mode (320 x 200 or 720 x 400).
void paused_picture(const Picture& picture, std::vector<std::uint32_t>& out);

}  // namespace pc
