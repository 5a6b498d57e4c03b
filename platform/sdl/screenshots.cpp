#include "platform/sdl/screenshots.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/display.h"
#include "platform/report.h"
#include "platform/text_lines.h"
#include "platform/settings.h"

namespace pc {

namespace fs = std::filesystem;

// With -2, -3, ... when taken within a second.
std::string dated_path(const std::string& ending) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zindrel-%Y-%m-%d-%H-%M-%S", &local);
  // The desktop's pictures folder (settings.h), else the current one.
  const fs::path folder = pictures_folder();
  // Each name is taken by making its file, so that a second window taking
  // one in the same second takes the next name, never this one.
  for (int n = 1;; ++n) {
    const std::string name = std::string(stamp) + (n > 1 ? "-" + std::to_string(n) : "") + ending;
    const std::string path = (folder / name).string();
    const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0) ::close(made);
    // Any other fault (no such folder) is the writer's to say.
    if (made >= 0 || errno != EEXIST) return path;
  }
}

void save_screenshot() {
  Picture picture;
  render_display(picture);
  const std::string path = dated_path(".png");
  if (write_png(path, picture)) {
    report("screenshot saved as " + shown_name(path));
    return;
  }
  const int error = errno;
  std::remove(path.c_str());  // the name taken for it
  report("cannot write the screenshot " + shown_name(path) + " (" + std::strerror(error) + ")");
}

}  // namespace pc
