/*
 * Builds 256-colour BMP images in memory and stores byte vectors on disk. Bmp256 appends field
 * after field to one vector through the little-endian helpers, so the order of its pushes is the
 * file's layout. WriteIfChanged knows nothing of that format: it compares whatever bytes it gets
 * with the file and replaces it by a rename.
 */
#include "asset_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace asset_file {

namespace {

void PushLe16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PushLe32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  PushLe16(b, v & 0xFFFF);
  PushLe16(b, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> Bmp256(int width, int height, const std::vector<std::uint8_t>& pixels,
                                 const Palette& palette) {
  constexpr std::uint32_t kHeaders = 14 + 40;
  constexpr std::uint32_t kTable = 256 * 4;
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // Rounds the width up to a multiple of 4: a width of 9 gives 12 / 4 * 4 = 12, so each row
  // carries 3 bytes of padding.
  const std::uint32_t stride = (w + 3) / 4 * 4;
  const std::uint32_t data = stride * h;
  std::vector<std::uint8_t> b;
  b.reserve(kHeaders + kTable + data);
  b.push_back('B');
  b.push_back('M');
  PushLe32(b, kHeaders + kTable + data);
  PushLe32(b, 0);
  PushLe32(b, kHeaders + kTable);
  PushLe32(b, 40);
  PushLe32(b, w);
  PushLe32(b, h);
  PushLe16(b, 1);
  PushLe16(b, 8);
  PushLe32(b, 0);
  PushLe32(b, data);
  PushLe32(b, 2835);  // 72 dots per inch
  PushLe32(b, 2835);
  PushLe32(b, 256);
  PushLe32(b, 0);
  for (std::size_t i = 0; i < palette.size(); i += 3) {
    b.insert(b.end(), {palette[i + 2], palette[i + 1], palette[i], std::uint8_t{0}});
  }
  // The test comes before the decrement, so the unsigned y runs from h - 1 down to 0 and stops.
  // `pixels` must hold at least w * h bytes, as nothing here checks it.
  for (std::uint32_t y = h; y-- > 0;) {
    const auto row = pixels.begin() + static_cast<std::ptrdiff_t>(y * w);
    b.insert(b.end(), row, row + static_cast<std::ptrdiff_t>(w));
    b.resize(b.size() + (stride - w), 0);
  }
  return b;
}

bool WriteIfChanged(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in && std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == bytes) {
      return true;
    }
  }
  // Through a side file, so that a failed run leaves no half file for the
  // next build to take as up to date.
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        !out.flush()) {
      std::remove(partial.c_str());
      return false;
    }
  }
  // The stream's block has ended, so the side file is closed before it is renamed.
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace asset_file
