// PNG files read back as plain RGB: the snaps, screenshots and captures the
// programs under test write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

// 8-bit red, green and blue a pixel, top row first.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const Image&) const = default;
};
Rgb At(const Image& image, int x, int y);

struct PngFile {
  Image image;               // empty if the file could not be read
  std::uint32_t format = 0;  // how the file itself stores its pixels (libpng's PNG_FORMAT_ flags)
  std::string error;         // libpng's reason, if it could not be read
};
PngFile ReadPngFile(const std::filesystem::path& path);

inline Image ReadPng(const std::filesystem::path& path) { return ReadPngFile(path).image; }
