// The grid parser: a well-formed text gives every sprite with its colours and
// the palette; a malformed one is refused at the line that is wrong.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sprite_grid.h"

namespace {

using sprite_grid::Parse;
using sprite_grid::ParseResult;

const std::string kLegend = "legend . 0\nlegend r 9\n";  // lines 1 and 2
const std::string kBlankRow = ".........\n";

std::string Rows(int n, const std::string& row = kBlankRow) {
  std::string rows;
  for (int i = 0; i < n; ++i) rows += row;
  return rows;
}

// Every sprite the game needs, blank, with the given line ending.
const std::string kRedEntry = "palette 9 255 0 0 ; red\n";  // line 4
std::string WholeText(std::string_view eol) {
  std::string text = "; a comment\r\n  ; another\npalette 0 0 0 0\n" + kRedEntry + "legend . 0\nlegend r 9 ; red\n\n";
  for (const std::string_view name : sprite_grid::kSpriteNames) {
    text += "sprite " + std::string(name) + std::string(eol);
    for (int i = 0; i < sprite_grid::kSide; ++i) text += "........." + std::string(eol);
  }
  return text;
}

TEST(SpriteGridTest, WholeTextGivesEverySpriteInOrder) {
  for (const std::string_view eol : {"\n", "\r\n", "  \n"}) {
    SCOPED_TRACE(testing::Message() << "line ending of " << eol.size() << " characters");
    const ParseResult parsed = Parse(WholeText(eol));
    ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
    ASSERT_EQ(parsed.sprites.size(), sprite_grid::kSpriteNames.size());
    for (std::size_t i = 0; i < parsed.sprites.size(); ++i) {
      EXPECT_EQ(parsed.sprites[i].name, sprite_grid::kSpriteNames[i]);
    }
  }
}

TEST(SpriteGridTest, CharactersBecomeTheirLegendColours) {
  std::string text = WholeText("\n");
  const std::string first = "sprite wall\n" + Rows(9);
  const std::string drawn = "sprite wall\nr.......r\n" + Rows(7) + "....r....\n";
  text.replace(text.find(first), first.size(), drawn);
  const ParseResult parsed = Parse(text);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  const auto& pixels = parsed.sprites.front().pixels;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const bool red = i == 0 || i == 8 || i == 76;
    EXPECT_EQ(pixels[i], red ? 9 : 0) << "pixel " << i;
  }
}

TEST(SpriteGridTest, PaletteEntriesGiveTheirColoursAndTheRestIsBlack) {
  std::string text = WholeText("\n");
  text.insert(0, "palette 255 1 2 3\npalette 16 0 0 0\n");
  const ParseResult parsed = Parse(text);
  ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
  for (std::size_t entry = 0; entry < 256; ++entry) {
    const std::array<std::uint8_t, 3> want = entry == 9 ? std::array<std::uint8_t, 3>{255, 0, 0}
                                             : entry == 255 ? std::array<std::uint8_t, 3>{1, 2, 3}
                                                            : std::array<std::uint8_t, 3>{0, 0, 0};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(parsed.palette[entry * 3 + c], want[c]) << "entry " << entry;
  }
}

// The include takes each sprite and the palette from the file the converters
// make of it, and lists the sprites.
TEST(SpriteGridTest, IncludeCompilesInTheWovenFiles) {
  const ParseResult parsed = Parse(WholeText("\n"));
  ASSERT_FALSE(parsed.error);
  const std::string include = sprite_grid::WriteInclude(parsed.sprites);
  std::vector<std::string> names(sprite_grid::kSpriteNames.begin(), sprite_grid::kSpriteNames.end());
  names.emplace_back(sprite_grid::kPaletteName);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(sprite_grid::WovenFile(name), "sprites/" + name + ".C");
    const std::string wrapped = "namespace " + name + " {\ninline constexpr\n#include \"sprites/" + name + ".C\"\n}";
    EXPECT_NE(include.find(wrapped), std::string::npos);
  }
  for (const std::string_view name : sprite_grid::kSpriteNames) {
    SCOPED_TRACE(std::string(name));
    const std::string image = "inline constexpr std::array<std::int8_t, 85> " + std::string(name) +
                              " = woven::SignedBytes(sprites_woven::" + std::string(name) + "::data);";
    EXPECT_NE(include.find(image), std::string::npos);
    EXPECT_NE(include.find("{\"" + std::string(name) + "\", &" + std::string(name) + "}"), std::string::npos);
  }
  EXPECT_NE(include.find("std::array<std::int8_t, 768> kLevelPalette = woven::SignedBytes(sprites_woven::palette::data);"),
            std::string::npos);
  EXPECT_NE(include.find("std::array<Named, 42> kAll"), std::string::npos);
}

struct BadText {
  std::string_view what;
  std::string text;
  int line;
  std::string_view message;  // a part of it
};

TEST(SpriteGridTest, MalformedTextIsRefusedAtItsLine) {
  const std::string wall = "sprite wall\n" + Rows(9);  // lines 3 to 12 after the legend
  std::string unpainted = WholeText("\n");
  unpainted.erase(unpainted.find(kRedEntry), kRedEntry.size());
  const BadText cases[] = {
      {"unknown character", kLegend + "sprite wall\n" + kBlankRow + "....x....\n", 5,
       "unknown character 'x' in column 5"},
      {"comment mark in a row", kLegend + "sprite wall\n" + "..;......\n", 4, "unknown character ';' in column 3"},
      {"short row", kLegend + "sprite wall\n........\n", 4, "row has 8 characters; a row has 9"},
      {"long row", kLegend + "sprite wall\n" + Rows(2) + "..........\n", 6, "row has 10 characters"},
      {"rows short, next sprite", kLegend + "sprite wall\n" + Rows(8) + "sprite beton\n", 3,
       "sprite 'wall' has 8 rows; a sprite has 9"},
      {"rows short, end of text", kLegend + "\nsprite wall\n" + Rows(3), 4, "sprite 'wall' has 3 rows"},
      {"row too many", kLegend + "sprite wall\n" + Rows(10), 13, "sprite 'wall' has a row too many"},
      {"row outside a sprite", kLegend + kBlankRow, 3, "a row outside a sprite"},
      {"duplicate name", kLegend + wall + "sprite wall\n", 13, "sprite 'wall' is already defined on line 3"},
      {"sprite without a name", kLegend + "sprite\n", 3, "a sprite line is: sprite NAME"},
      {"sprite with two names", kLegend + "sprite wall beton\n", 3, "a sprite line is: sprite NAME"},
      {"misspelt name", kLegend + "sprite Wall\n", 3, "unknown sprite name 'Wall'"},
      {"missing sprite", kLegend + wall + "; the end\n", 13, "no sprite 'beton'"},
      {"colour 1", "legend . 0\nlegend x 1\n", 2, "colour 1 is not one the sprites may use"},
      {"colour 7", "legend x 7\n", 1, "colour 7 is not one the sprites may use (0 2 3 4 8 9 11 12 14 15)"},
      {"colour 10", "legend x 10\n", 1, "colour 10 is not one"},
      {"colour 13", "legend x 13\n", 1, "colour 13 is not one"},
      {"colour 16", "legend x 16\n", 1, "colour 16 is not one"},
      {"negative colour", "legend x -2\n", 1, "colour -2 is not one"},
      {"colour not a number", "legend x red\n", 1, "legend colour 'red' is not a number"},
      {"colour with a tail", "legend x 9b\n", 1, "legend colour '9b' is not a number"},
      {"legend without colour", "legend x\n", 1, "a legend entry is: legend CHARACTER COLOUR"},
      {"legend of two characters", "legend xy 9\n", 1, "legend character 'xy' must be one character"},
      {"legend of the comment mark", "legend ; 9\n", 1, "a legend entry is: legend CHARACTER COLOUR"},
      {"character twice", kLegend + "legend r 3\n", 3, "character 'r' is already in the legend (line 2)"},
      {"legend after a sprite", kLegend + wall + "legend y 11\n", 13, "legend entries come before the first sprite"},
      {"unknown keyword", "colour x 9\n", 1, "'colour' is not a keyword (palette, legend, sprite)"},
      {"palette entry 256", "palette 256 0 0 0\n", 1, "palette entry 256 is not in 0 to 255"},
      {"negative palette entry", "palette -1 0 0 0\n", 1, "palette entry -1 is not in 0 to 255"},
      {"red above 255", "palette 3 256 0 0\n", 1, "red 256 is not in 0 to 255"},
      {"negative green", "palette 3 0 -1 0\n", 1, "green -1 is not in 0 to 255"},
      {"blue not a number", "palette 3 0 0 x\n", 1, "blue 'x' is not a number"},
      {"green with a tail", "palette 3 0 1g 0\n", 1, "green '1g' is not a number"},
      {"entry not a number", "palette c 0 0 0\n", 1, "palette entry 'c' is not a number"},
      {"palette entry short", "palette 3 0 0\n", 1, "a palette entry is: palette ENTRY RED GREEN BLUE"},
      {"palette entry long", "palette 3 0 0 0 0\n", 1, "a palette entry is: palette ENTRY RED GREEN BLUE"},
      {"palette entry twice", "palette 3 0 0 0\npalette 3 1 1 1\n", 2, "palette entry 3 is already given (line 1)"},
      {"palette after a sprite", kLegend + wall + "palette 3 0 0 0\n", 13,
       "palette entries come before the first sprite"},
      {"legend colour not in the palette", unpainted, 5, "colour 9 of legend character 'r' has no palette entry"},
      {"row with a blank", kLegend + "sprite wall\n" + "....  ...\n", 4, "'....' is not a keyword"},
  };
  for (const BadText& bad : cases) {
    SCOPED_TRACE(std::string(bad.what));
    const ParseResult parsed = Parse(bad.text);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->line, bad.line);
    EXPECT_NE(parsed.error->message.find(bad.message), std::string::npos) << parsed.error->message;
    EXPECT_TRUE(parsed.sprites.empty());
  }
}

}  // namespace
