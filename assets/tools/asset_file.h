// What the asset tools write: 256-colour BMPs, the pictures' form for the
// sprite converter, and files that are rewritten only when their bytes change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace asset_file {

// A palette block: 256 times red, green, blue, 0 to 255.
using Palette = std::array<std::uint8_t, 768>;

// An uncompressed 256-colour BMP of `pixels` (palette indices, width times
// height, rows from the top): both headers, the colour table as blue, green,
// red, 0, and the rows from the bottom up, each padded to 4 bytes.
std::vector<std::uint8_t> Bmp256(int width, int height, const std::vector<std::uint8_t>& pixels,
                                 const Palette& palette);

// Leaves a file that already holds exactly these bytes alone, so that its
// time stays and what the build makes from it is not made again; otherwise
// writes it whole or not at all. False if it could not be written.
bool WriteIfChanged(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace asset_file
