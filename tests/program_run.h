// What the whole-program tests share: files and trace lines read back, the
// snaps decoded, and the programs run as children.
#pragma once

#include <png.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The kind and arguments of a trace line, without its time; and its time.
inline std::string Event(const std::string& line) { return line.substr(line.find(' ') + 1); }
inline double Time(const std::string& line) { return std::strtod(line.c_str(), nullptr); }

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const Image&) const = default;
};

inline Image ReadPng(const std::filesystem::path& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) image = Image{};
  return image;
}

// A child process, ended and reaped when it goes out of scope unless it has
// been waited for.
class Child {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    // Asked first: the game leaves through its shut-down, an X server takes
    // its socket and lock with it.
    kill(pid_, SIGTERM);
    if (int status = 0; wait_for(std::chrono::seconds(5), status)) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // The wait status once the child has ended, waiting up to `limit`.
  bool wait_for(Clock::duration limit, int& status) {
    const auto deadline = Clock::now() + limit;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    return true;
  }
  bool running() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

 private:
  pid_t pid_ = -1;
};
