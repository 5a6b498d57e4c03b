// libpng is loaded when the first snap is written, not when a program
// starts: a command-line tool that never snaps is spared loading it (and
// zlib) on every run, as SDL2 is spared (platform/sdl/loader.cpp).
#include <dlfcn.h>
#include <png.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "display.h"
#include "report.h"
#include "text_lines.h"

namespace pc {
namespace {

struct Png {
  decltype(&png_image_write_to_stdio) write = nullptr;
  decltype(&png_image_free) free = nullptr;
};

const Png& png_library() {
  static const Png library = [] {
    Png png;
    void* handle = nullptr;
    for (const char* name : {"libpng16.so.16", "libpng16.so"}) {
      if ((handle = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (handle) {
      png.write = reinterpret_cast<decltype(png.write)>(dlsym(handle, "png_image_write_to_stdio"));
      png.free = reinterpret_cast<decltype(png.free)>(dlsym(handle, "png_image_free"));
    }
    return png;
  }();
  return library;
}

// The picture's colours as a palette and each pixel's index into it, where
// it has no more than 256 (as every picture of the machine's has): a third
// of the bytes to compress, and a smaller file. False for more.
bool to_palette(const Picture& picture, std::vector<std::uint8_t>& palette, std::vector<std::uint8_t>& indices) {
  // An open-addressed table of the colours seen; no pixel is all ones.
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  constexpr std::size_t kSlots = 1024;
  std::array<std::uint32_t, kSlots> colour;
  std::array<std::uint8_t, kSlots> index{};
  colour.fill(kEmpty);
  std::size_t count = 0;
  indices.resize(picture.pixels.size());
  std::uint32_t last = kEmpty;
  std::uint8_t last_index = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t pixel = picture.pixels[i] & 0xFFFFFF;
    if (pixel != last) {
      std::size_t slot = (pixel * 0x9E3779B1u) >> 22;
      while (colour[slot] != pixel && colour[slot] != kEmpty) slot = (slot + 1) % kSlots;
      if (colour[slot] == kEmpty) {
        if (count == 256) return false;
        colour[slot] = pixel;
        index[slot] = static_cast<std::uint8_t>(count++);
        palette.push_back(static_cast<std::uint8_t>(pixel >> 16));
        palette.push_back(static_cast<std::uint8_t>(pixel >> 8));
        palette.push_back(static_cast<std::uint8_t>(pixel));
      }
      last = pixel;
      last_index = index[slot];
    }
    indices[i] = last_index;
  }
  return true;
}

}  // namespace

bool write_png(const std::string& path, const Picture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    errno = EINVAL;
    return false;
  }
  std::vector<std::uint8_t> palette;
  std::vector<std::uint8_t> pixels;
  const bool indexed = to_palette(picture, palette, pixels);
  if (!indexed) {
    // 0x00RRGGBB words lie in memory in host byte order; the file wants R, G, B.
    pixels.clear();
    pixels.reserve(picture.pixels.size() * 3);
    for (const std::uint32_t pixel : picture.pixels) {
      pixels.push_back(static_cast<std::uint8_t>(pixel >> 16));
      pixels.push_back(static_cast<std::uint8_t>(pixel >> 8));
      pixels.push_back(static_cast<std::uint8_t>(pixel));
    }
  }

  // libpng's simplified writer: no setjmp to cross our destructors.
  const Png& png = png_library();
  if (!png.write || !png.free) {
    errno = ELIBACC;
    return false;
  }
  // Only a file of ours is removed when it cannot be finished: a device or
  // a FIFO the name leads to is written in place and left there.
  struct stat status {};
  const bool ours = ::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = indexed ? PNG_FORMAT_RGB_COLORMAP : PNG_FORMAT_RGB;
  image.colormap_entries = indexed ? static_cast<png_uint_32>(palette.size() / 3) : 0;
  errno = 0;
  const bool encoded = png.write(&image, file, 0, pixels.data(), 0, indexed ? palette.data() : nullptr) != 0;
  int error = encoded ? 0 : errno != 0 ? errno : EIO;
  png.free(&image);
  if (std::fclose(file) != 0 && error == 0) error = errno;
  if (error == 0) return true;
  // What the name leads to now (through a link, the file made there).
  if (ours) {
    std::error_code unknown;
    const std::filesystem::path made = std::filesystem::canonical(path, unknown);
    std::remove(unknown ? path.c_str() : made.c_str());
  }
  errno = error;
  return false;
}

namespace {

// Encoding a picture takes longer than a scripted run spends on most of its
// levels: a thread of its own writes the snaps, from copies, one after the
// other, so that two of one name end as the later one.
class SnapWriter {
 public:
  ~SnapWriter() { finish(); }

  void add(std::string path, Picture picture) {
    {
      // A burst of snaps waits for the writer rather than piling up.
      std::unique_lock lock(mutex_);
      room_.wait(lock, [this] { return queue_.size() < kQueued || !thread_.joinable(); });
      queue_.emplace_back(std::move(path), std::move(picture));
    }
    wake_.notify_one();
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }

  // True when every snap so far was written.
  bool finish() {
    if (!thread_.joinable()) return !lost_;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    stopping_ = false;
    return !lost_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // and stopping
      auto [path, picture] = std::move(queue_.front());
      queue_.pop_front();
      room_.notify_one();
      lock.unlock();
      const bool written = write_png(path, picture);
      const int error = errno;
      if (!written) report("cannot write the snap " + shown_name(path) + " (" + std::strerror(error) + ")");
      lock.lock();
      if (!written) lost_ = true;
    }
  }

  std::mutex mutex_;
  static constexpr std::size_t kQueued = 16;  // pictures of 720 x 400 at most
  std::condition_variable wake_;
  std::condition_variable room_;
  bool lost_ = false;  // a snap could not be written
  std::deque<std::pair<std::string, Picture>> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: started after the rest, joined before it goes
};

SnapWriter g_snaps;

}  // namespace

void write_snap(std::string path, Picture picture) { g_snaps.add(std::move(path), std::move(picture)); }

bool finish_snaps() { return g_snaps.finish(); }

}  // namespace pc
