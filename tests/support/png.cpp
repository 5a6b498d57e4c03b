#include "support/png.h"

#include <png.h>

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << '(' << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ')';
}

Rgb At(const Image& image, int x, int y) {
  const std::size_t i =
      3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x));
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

PngFile ReadPngFile(const std::filesystem::path& path) {
  PngFile file;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    file.error = png.message[0] ? png.message : "unreadable";
    return file;
  }
  file.format = png.format;
  png.format = PNG_FORMAT_RGB;
  Image& image = file.image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) {
    image = Image{};
    file.error = png.message[0] ? png.message : "unreadable";
  }
  return file;
}
