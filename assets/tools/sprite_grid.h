// The game's 9 x 9 sprites as character grids and the level palette they are
// drawn in: the text format that assets/sprites.txt is written in, its parser
// and the C++ include that names what the build makes of it.
//
// The text, line by line (trailing blanks and a final '\r' are ignored):
//   ; anything               a comment; blank lines are ignored too
//   palette N R G B ; note   palette entry N (0 to 255) is red R, green G,
//                            blue B (0 to 255 each)
//   legend C N  ; note       pixel character C stands for palette index N
//   sprite NAME ; note       begins a sprite; the next 9 rows are its pixels
//   .......ab                a row: 9 legend characters, no blanks
// Palette and legend entries come before the first sprite; entries the text
// does not give are black, and every colour of the legend must be given. A
// line that starts with a keyword or has a blank in it is a keyword line; any
// other line is a row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprite_grid {

constexpr int kSide = 9;
constexpr int kPixels = kSide * kSide;

// The palette entries the sprites are drawn with; 0 is the background and,
// under colour key 0, transparent.
constexpr std::array<std::uint8_t, 10> kAllowedColours = {0, 2, 3, 4, 8, 9, 11, 12, 14, 15};

// Every sprite the game draws or carries, by the name the game knows it by;
// assets/CMakeLists.txt names them too, for the converters' rules.
constexpr std::array<std::string_view, 42> kSpriteNames = {
    "wall",     "beton",     "lestn",    "kanat",    "gold",     "wall1",    "wall2",
    "wall3",    "wall4",     "wall5",    "Empty_Spr", "man_lft", "man_lft1", "man_lft2",
    "man_rgh",  "man_rgh1",  "man_rgh2", "man_up1",  "man_up2",  "man_up3",  "manknt1l",
    "manknt2l", "manknt3l",  "manknt1r", "manknt2r", "manknt3r", "mandown",  "bad_lft",
    "bad_rgh",  "bad_lft1",  "bad_lft2", "bad_rgh1", "bad_rgh2", "bad_up1",  "bad_up2",
    "bad_up3",  "bad_knt1l", "badknt1r", "badknt2l", "badknt2r", "badknt3l", "badknt3r",
};

struct Sprite {
  std::string name;
  int line = 0;  // of its "sprite" line
  std::array<std::uint8_t, kPixels> pixels{};  // palette indices, row by row from the top
};

struct ParseError {
  int line = 0;  // 1-based line of the text the message is about
  std::string message;
};

// A palette block: 256 times red, green, blue.
using Palette = std::array<std::uint8_t, 768>;

struct ParseResult {
  std::vector<Sprite> sprites;  // in the order of the text
  Palette palette{};
  std::optional<ParseError> error;
};

// Reads the whole text; stops at the first fault, which names its line.
ParseResult Parse(std::string_view text);

// The file that the build's converters make of each sprite, under the
// include root: its BMP turned by PIXCARVE and then BYTEWEAVE /C into a C
// array; and the same of the palette's swatch.
std::string WovenFile(std::string_view name);
constexpr std::string_view kPaletteName = "palette";

// The C++ include: in namespace sprites one sprite image per sprite (width
// and height high byte first, then the pixels), each made from its woven
// file, sprites::kAll naming them, and sprites::kLevelPalette.
std::string WriteInclude(const std::vector<Sprite>& sprites);

}  // namespace sprite_grid
