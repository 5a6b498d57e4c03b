// Every picture PIXCARVE takes, read once more by ImageMagick: each pixel's
// colour there must be the palette file's colour of the sprite file's index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_pixcarve.h"

namespace {

std::string Shell(const TempDir& dir, const std::string& command) {
  const std::string full = "cd '" + dir.path() + "' && " + command + " > .out 2>&1";
  const int status = std::system(full.c_str());
  std::string text = ReadFile(dir / ".out");
  std::remove((dir / ".out").c_str());
  return status == 0 ? text : "failed: " + text;
}

TEST(IndependentReader, ImageMagickSeesTheSamePicture) {
  ASSERT_NE(std::string(CONVERT_PATH), "") << "ImageMagick's convert is needed (tools/deps.sh installs it)";
  const std::pair<const char*, BmpFixture> fixtures[] = {
      {"320 x 200", CountingPicture(320, 200)},
      {"1 x 1", CountingPicture(1, 1)},
      {"width 1", CountingPicture(1, 3)},
      {"width 2", CountingPicture(2, 3)},
      {"width 3", CountingPicture(3, 3)},
      {"width 4", CountingPicture(4, 3)},
      {"width 5", CountingPicture(5, 3)},
      {"width 999", CountingPicture(999, 2)},
      {"2 x 2", Changed(CountingPicture(2, 2), [](BmpFixture& s) { s.pixels = {3, 4, 1, 2}; })},
      {"pixels 10 and 26", Changed(CountingPicture(2, 1), [](BmpFixture& s) { s.pixels = {10, 26}; })},
      {"65535 pixels", CountingPicture(255, 257)},
      {"a table of 16 colours",
       Changed(CountingPicture(8, 4),
               [](BmpFixture& s) {
                 s.colours = DistinctColours(16);
                 for (auto& p : s.pixels) p = static_cast<std::uint8_t>(p % 16);
               })},
      {"pixels far behind the table", Changed(CountingPicture(5, 3), [](BmpFixture& s) { s.gap = 300; })},
      {"a 108-byte header", Changed(CountingPicture(6, 4), [](BmpFixture& s) { s.info_size = 108; })},
      {"a 124-byte header", Changed(CountingPicture(6, 4), [](BmpFixture& s) { s.info_size = 124; })},
  };
  for (const auto& [name, pic] : fixtures) {
    SCOPED_TRACE(name);
    TempDir dir;
    WriteBytes(dir / "PIC.BMP", BmpBytes(pic));
    ASSERT_EQ(RunProgram(dir, "PIC.BMP").status, 0);
    const std::vector<std::uint8_t> sprite = ReadBytes(dir / "PIC.SPR");
    const std::vector<std::uint8_t> palette = ReadBytes(dir / "PIC.PAL");
    ASSERT_GE(sprite.size(), 4u);
    ASSERT_EQ(palette.size(), 768u);
    const int width = sprite[0] << 8 | sprite[1], height = sprite[2] << 8 | sprite[3];
    EXPECT_EQ(Shell(dir, "'" CONVERT_PATH "' PIC.BMP -format '%w %h' info:"),
              std::to_string(width) + " " + std::to_string(height));
    ASSERT_EQ(Shell(dir, "'" CONVERT_PATH "' PIC.BMP -depth 8 rgb:PIC.RGB"), "");
    const std::vector<std::uint8_t> rgb = ReadBytes(dir / "PIC.RGB");
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    ASSERT_EQ(sprite.size(), 4 + pixels);
    ASSERT_EQ(rgb.size(), 3 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::size_t entry = std::size_t{sprite[4 + i]} * 3;
      for (std::size_t c = 0; c < 3; ++c) {
        ASSERT_EQ(rgb[3 * i + c], palette[entry + c]) << "pixel " << i << ", component " << c;
      }
    }
  }
}

}  // namespace
