// The browser's build has no capture: the page writes no files of its own,
// and FFmpeg's libraries are not there to load.
#include "capture.h"
#include "text_lines.h"

namespace pc {

bool capture_takes(const std::string& path, std::string& error) {
  error = "cannot capture to " + shown_name(path) + ": this build has no video capture";
  return false;
}

CaptureStart capture_start(const std::string& path, bool, std::string& error) {
  capture_takes(path, error);
  return CaptureStart::Refused;
}

bool capture_running() { return false; }

bool capture_stop() { return true; }

bool capture_lost() { return false; }

void capture_remove_unfinished() {}

std::unique_ptr<Backend> capture_host(std::unique_ptr<Backend> host) { return host; }

}  // namespace pc
