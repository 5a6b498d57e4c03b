// A small BMP writer for fixtures: any header size, bit count, compression,
// colour-table length and pixel offset, so that tests can make both the
// pictures the reader takes and the ones it refuses.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BmpFixture {
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: stored top row first
  std::uint16_t bit_count = 8;
  std::uint32_t compression = 0;
  std::uint32_t info_size = 40;
  std::array<char, 2> signature = {'B', 'M'};
  // The colour table as red, green, blue; written as blue, green, red, 0.
  std::vector<std::array<std::uint8_t, 3>> colours;
  std::uint32_t gap = 0;                  // bytes between the table and the pixels
  std::optional<std::uint32_t> off_bits;  // else right after the gap
  std::vector<std::uint8_t> pixels;       // top row first, width * height
  std::uint8_t padding = 0xEE;            // the bytes that round a row up to 4
};

// A palette of distinct colours, each entry telling its index.
inline std::vector<std::array<std::uint8_t, 3>> DistinctColours(int count = 256) {
  std::vector<std::array<std::uint8_t, 3>> colours;
  for (int i = 0; i < count; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7 + 3)});
  }
  return colours;
}

// Pixels 0, 1, 2, ... (mod 256), top row first.
inline std::vector<std::uint8_t> CountingPixels(std::int64_t count, int start = 0) {
  std::vector<std::uint8_t> pixels;
  for (std::int64_t i = 0; i < count; ++i) pixels.push_back(static_cast<std::uint8_t>(start + i));
  return pixels;
}

// A picture of the given size in DistinctColours, its pixels counting up.
inline BmpFixture CountingPicture(std::int32_t width, std::int32_t height) {
  BmpFixture s;
  s.width = width;
  s.height = height;
  s.colours = DistinctColours();
  s.pixels = CountingPixels(std::int64_t{width} * (height < 0 ? -height : height));
  return s;
}

// `s` with one thing about it changed.
inline BmpFixture Changed(BmpFixture s, const std::function<void(BmpFixture&)>& change) {
  change(s);
  return s;
}

inline void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint32_t StoredRow(std::int32_t width, std::uint16_t bit_count) {
  return (static_cast<std::uint32_t>(width) * bit_count + 31) / 32 * 4;
}

inline std::vector<std::uint8_t> BmpBytes(const BmpFixture& s) {
  const std::uint32_t table = static_cast<std::uint32_t>(s.colours.size()) * 4;
  const std::uint32_t off_bits = s.off_bits.value_or(14 + s.info_size + table + s.gap);
  std::vector<std::uint8_t> out;
  out.push_back(static_cast<std::uint8_t>(s.signature[0]));
  out.push_back(static_cast<std::uint8_t>(s.signature[1]));
  PutLe(out, 0, 4);  // bfSize, filled in at the end
  PutLe(out, 0, 4);
  PutLe(out, off_bits, 4);
  // The information header: the 40 published bytes, then the rest of a longer
  // header filled with bytes that would read as a wrong palette.
  PutLe(out, s.info_size, 4);
  PutLe(out, static_cast<std::uint32_t>(s.width), 4);
  PutLe(out, static_cast<std::uint32_t>(s.height), 4);
  PutLe(out, 1, 2);
  PutLe(out, s.bit_count, 2);
  PutLe(out, s.compression, 4);
  PutLe(out, 0, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, s.colours.size(), 4);
  PutLe(out, 0, 4);
  for (std::uint32_t i = 40; i < s.info_size; ++i) out.push_back(0x5A);
  for (const auto& c : s.colours) out.insert(out.end(), {c[2], c[1], c[0], 0});
  for (std::uint32_t i = 0; i < s.gap; ++i) out.push_back(0x77);
  out.resize(std::max<std::size_t>(out.size(), off_bits), 0x77);
  // Rows bottom up (unless the height is negative), each padded to 4 bytes.
  const std::uint32_t rows = static_cast<std::uint32_t>(s.height < 0 ? -s.height : s.height);
  const auto width = static_cast<std::uint32_t>(s.width);
  const std::uint32_t stored = StoredRow(s.width, s.bit_count);
  for (std::uint32_t n = 0; n < rows; ++n) {
    const std::uint32_t r = s.height < 0 ? n : rows - 1 - n;
    std::uint32_t written = 0;
    if (s.bit_count == 8) {
      for (std::uint32_t c = 0; c < width; ++c, ++written) {
        const std::size_t i = std::size_t{r} * width + c;
        out.push_back(i < s.pixels.size() ? s.pixels[i] : 0);
      }
    }
    for (; written < stored; ++written) out.push_back(s.padding);
  }
  // bfSize: the reader does not use it, other readers check it.
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<std::uint8_t>(out.size() >> (8 * i));
  return out;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
