// The Print Screen key: the picture as the program drew it, as a snap takes
// it, saved as zindrel-YYYY-MM-DD-HH-MM-SS.png in the desktop's pictures
// folder (pictures_folder in settings.h), else the current folder.
#pragma once

#include <string>

namespace pc {

// Saves it and says where, or that it could not.
void save_screenshot();

// A new file of that folder for the window's own files, named as the
// screenshots are, with its own ending: zindrel-YYYY-MM-DD-HH-MM-SS.mkv,
// made empty there to take the name (see save_screenshot for its removal).
std::string dated_path(const std::string& ending);

}  // namespace pc
