// psf2inc FONT.psf OUT.inc
//
// Turns a Linux console font (PSF1 or PSF2, not compressed) of 8 x 16 glyphs
// into the C++ table of the text screen's first 256 characters: 16 bytes a
// glyph, one byte a row, the leftmost pixel in bit 7.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphs = 256;
constexpr int kWidth = 8;
constexpr int kHeight = 16;

// The two header layouts of the Linux console fonts (little-endian).
constexpr std::array<std::uint8_t, 2> kPsf1Magic = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::size_t kPsf1HeaderSize = 4;
constexpr std::array<std::uint8_t, 4> kPsf2Magic = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf2HeaderSize = 32;

struct Font {
  std::uint64_t glyph_count = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t bytes_per_glyph = 0;
  std::uint64_t glyphs_offset = 0;
};

std::uint32_t read_le32(const std::vector<std::uint8_t>& data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

bool starts_with(const std::vector<std::uint8_t>& data, const auto& magic) {
  return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

// Reads the header; on a malformed one returns nothing and says why.
std::optional<Font> read_header(const std::vector<std::uint8_t>& data, std::string& why) {
  Font font;
  if (starts_with(data, kPsf1Magic)) {
    if (data.size() < kPsf1HeaderSize) {
      why = "PSF1 header is cut short";
      return std::nullopt;
    }
    font.glyph_count = (data[2] & kPsf1Mode512) ? 512 : 256;
    font.width = 8;  // PSF1 glyphs are always one byte wide
    font.height = data[3];
    font.bytes_per_glyph = data[3];
    font.glyphs_offset = kPsf1HeaderSize;
  } else if (starts_with(data, kPsf2Magic)) {
    if (data.size() < kPsf2HeaderSize) {
      why = "PSF2 header is cut short";
      return std::nullopt;
    }
    const std::uint32_t version = read_le32(data, 4);
    font.glyphs_offset = read_le32(data, 8);
    font.glyph_count = read_le32(data, 16);
    font.bytes_per_glyph = read_le32(data, 20);
    font.height = read_le32(data, 24);
    font.width = read_le32(data, 28);
    if (version != 0) {
      why = "unknown PSF2 version " + std::to_string(version);
      return std::nullopt;
    }
    if (font.glyphs_offset < kPsf2HeaderSize) {
      why = "PSF2 header size " + std::to_string(font.glyphs_offset) + " is smaller than the header";
      return std::nullopt;
    }
    if (font.bytes_per_glyph != font.height * ((font.width + 7) / 8)) {
      why = "PSF2 glyph size does not match its width and height";
      return std::nullopt;
    }
  } else {
    why = "not a PSF1 or PSF2 font";
    return std::nullopt;
  }
  if (font.width != kWidth || font.height != kHeight) {
    why = "glyphs are " + std::to_string(font.width) + " x " + std::to_string(font.height) + ", not 8 x 16";
    return std::nullopt;
  }
  if (font.glyph_count < kGlyphs) {
    why = "only " + std::to_string(font.glyph_count) + " glyphs, 256 needed";
    return std::nullopt;
  }
  // Only the first 256 glyphs are taken, so only they need to be there.
  if (font.glyphs_offset + kGlyphs * font.bytes_per_glyph > data.size()) {
    why = "glyph data is cut short";
    return std::nullopt;
  }
  return font;
}

std::string hex_byte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 15];
}

std::string make_table(const std::vector<std::uint8_t>& data, const Font& font, const std::string& source) {
  std::string out;
  out += "// The text screen's font, made by psf2inc from " + source + ". Do not edit.\n";
  out += "// 256 glyphs of 16 rows, one byte a row, the leftmost pixel in bit 7.\n";
  out += "constexpr std::array<std::uint8_t, 4096> kFont8x16 = {\n";
  for (int glyph = 0; glyph < kGlyphs; ++glyph) {
    out += "   ";
    const std::uint64_t at = font.glyphs_offset + static_cast<std::uint64_t>(glyph) * font.bytes_per_glyph;
    for (int row = 0; row < kHeight; ++row) out += " " + hex_byte(data[at + static_cast<std::uint64_t>(row)]) + ",";
    out += "  // " + hex_byte(static_cast<std::uint8_t>(glyph)) + "\n";
  }
  out += "};\n";
  return out;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "psf2inc: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: psf2inc FONT.psf OUT.inc");
  const std::string input = argv[1];
  const std::string output = argv[2];

  std::ifstream in(input, std::ios::binary);
  if (!in) return fail(input + ": cannot open");
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return fail(input + ": cannot read");

  std::string why;
  const std::optional<Font> font = read_header(data, why);
  if (!font) return fail(input + ": " + why);

  const std::string table = make_table(data, *font, input);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << table;
  out.close();
  if (!out) {
    std::remove(output.c_str());  // a half-written table must not look up to date
    return fail(output + ": cannot write");
  }
  return 0;
}
