// The Print Screen key: the picture as the program drew it, as a snap takes
// it, saved as zindrel-YYYY-MM-DD-HH-MM-SS.png in $XDG_PICTURES_DIR, else
// ~/Pictures, else the current folder.
#pragma once

namespace pc {

// Saves it and says where, or that it could not.
void save_screenshot();

}  // namespace pc
