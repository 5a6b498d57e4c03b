/*
 * Parses the sprite text into palette indices and a palette, and writes the C++ include that names
 * the converted images. Parser::Run cuts the text into lines and hands each to Line, which picks
 * PaletteEntry, Legend, Begin or Row; Finish then checks what only the whole text can show. A
 * method reports a fault through Fail and returns at once, and Run stops as soon as an error is
 * set. WriteInclude stands apart: it takes only the names from the sprites, since the pixels reach
 * the include through the woven files.
 */
#include "sprite_grid.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

namespace sprite_grid {

namespace {

constexpr char kComment = ';';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimEnd(std::string_view s) {
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The words are views into `s`, so they last only as long as the text behind them. A run of blanks
// separates once, and no empty word is ever produced.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string AllowedList() {
  std::string list;
  for (const std::uint8_t colour : kAllowedColours) {
    if (!list.empty()) list += ' ';
    list += std::to_string(colour);
  }
  return list;
}

// A whole word of decimal digits, with a sign if any.
bool Number(std::string_view word, int& value) {
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 and only the
  // `end` test refuses it. Values too big for an int fail too. "-1" passes, which leaves the range
  // to the caller.
  const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), value);
  return fault == std::errc{} && end == word.data() + word.size();
}

bool IsAllowedColour(int colour) {
  return std::find(kAllowedColours.begin(), kAllowedColours.end(), colour) != kAllowedColours.end();
}

bool IsKnownName(std::string_view name) {
  return std::find(kSpriteNames.begin(), kSpriteNames.end(), name) != kSpriteNames.end();
}

// The state of one pass over the text.
class Parser {
 public:
  ParseResult Run(std::string_view text) {
    int line = 0;
    while (!text.empty() && !result_.error) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      // Both min calls serve a last line without '\n': for "ab", find gives npos, so end is 2 and
      // min(3, 2) removes just what is left.
      ++line;
      Line(line, TrimEnd(text.substr(0, end)));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (!result_.error) Finish(line);
    if (result_.error) {
      // Clears what was read before the fault, so that a result with an error never carries half a
      // set of sprites.
      result_.sprites.clear();
      result_.palette = {};
    }
    // Moves the result out, so a Parser is good for one Run; Parse makes a new one for each text.
    return std::move(result_);
  }

 private:
  // Would overwrite an earlier error, so callers must return right after it for the first fault to
  // stand.
  void Fail(int line, std::string message) { result_.error = ParseError{line, std::move(message)}; }

  void Line(int line, std::string_view s) {
    // Keyword lines may end in a comment; rows may not, so that a stray ';'
    // in a row is reported as the character it is.
    const std::vector<std::string_view> words = Words(TrimEnd(s.substr(0, s.find(kComment))));
    // A line whose first character is ';' ends here even inside a sprite. That costs no row, since
    // "legend ; 5" is cut to one word and refused, so ';' never gets into the legend.
    if (words.empty()) return;
    // A keyword alone is shorter than a row, so it cannot be taken for one.
    if (words.front() == "palette") {
      PaletteEntry(line, words);
    } else if (words.front() == "legend") {
      Legend(line, words);
    } else if (words.front() == "sprite") {
      Begin(line, words);
    } else if (std::any_of(s.begin(), s.end(), IsBlank)) {
      Fail(line, Quoted(words.front()) + " is not a keyword (palette, legend, sprite), and a row has no blanks");
    } else {
      // Passes the uncut `s`, not the words, so that a ';' inside the row is still there to be
      // reported.
      Row(line, s);
    }
  }

  void PaletteEntry(int line, const std::vector<std::string_view>& words) {
    // A sprite in the result doubles as the sign that the heading part of the text is over.
    if (!result_.sprites.empty()) return Fail(line, "palette entries come before the first sprite");
    if (words.size() != 5) return Fail(line, "a palette entry is: palette ENTRY RED GREEN BLUE");
    constexpr std::array<std::string_view, 4> kWhat = {"palette entry", "red", "green", "blue"};
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!Number(words[i + 1], values[i])) {
        return Fail(line, std::string(kWhat[i]) + " " + Quoted(words[i + 1]) + " is not a number");
      }
      if (values[i] < 0 || values[i] > 255) {
        return Fail(line, std::string(kWhat[i]) + " " + std::string(words[i + 1]) + " is not in 0 to 255");
      }
    }
    const int entry = values[0];
    if (const auto known = palette_lines_.find(entry); known != palette_lines_.end()) {
      return Fail(line, "palette entry " + std::to_string(entry) + " is already given (line " +
                            std::to_string(known->second) + ")");
    }
    palette_lines_[entry] = line;
    for (std::size_t c = 0; c < 3; ++c) {
      // Entry 2 fills bytes 6, 7 and 8 with red, green and blue; values[0] is the entry itself,
      // hence c + 1.
      result_.palette[static_cast<std::size_t>(entry) * 3 + c] = static_cast<std::uint8_t>(values[c + 1]);
    }
  }

  void Legend(int line, const std::vector<std::string_view>& words) {
    // Row turns characters into colours as it reads them, so the legend has to be complete before
    // any row.
    if (!result_.sprites.empty()) return Fail(line, "legend entries come before the first sprite");
    if (words.size() != 3) return Fail(line, "a legend entry is: legend CHARACTER COLOUR");
    if (words[1].size() != 1) return Fail(line, "legend character " + Quoted(words[1]) + " must be one character");
    int colour = -1;
    const std::string_view number = words[2];
    if (!Number(number, colour)) return Fail(line, "legend colour " + Quoted(number) + " is not a number");
    if (!IsAllowedColour(colour)) {
      return Fail(line, "colour " + std::string(number) + " is not one the sprites may use (" + AllowedList() + ")");
    }
    const char c = words[1].front();
    // Only the character must be new; two characters may stand for the same colour.
    if (const auto known = legend_.find(c); known != legend_.end()) {
      return Fail(line, "character " + Quoted(words[1]) + " is already in the legend (line " +
                            std::to_string(known->second.line) + ")");
    }
    legend_[c] = Entry{static_cast<std::uint8_t>(colour), line};
  }

  void Begin(int line, const std::vector<std::string_view>& words) {
    if (words.size() != 2) return Fail(line, "a sprite line is: sprite NAME");
    // Must come before the push_back and the reset of rows_ below, because CloseSprite judges the
    // previous sprite by sprites.back() and rows_. A short sprite is therefore reported ahead of a
    // bad name on this line.
    if (!CloseSprite()) return;
    const std::string_view name = words[1];
    if (!IsKnownName(name)) return Fail(line, "unknown sprite name " + Quoted(name));
    for (const Sprite& earlier : result_.sprites) {
      if (earlier.name == name) {
        return Fail(line, "sprite " + Quoted(name) + " is already defined on line " + std::to_string(earlier.line));
      }
    }
    result_.sprites.push_back(Sprite{std::string(name), line, {}});
    rows_ = 0;
    open_ = true;
  }

  void Row(int line, std::string_view s) {
    // Also guards the back() below, which needs a sprite to exist; open_ is set only after one was
    // added.
    if (!open_) return Fail(line, "a row outside a sprite; rows follow a sprite line");
    Sprite& sprite = result_.sprites.back();
    if (rows_ == kSide) {
      return Fail(line, "sprite " + Quoted(sprite.name) + " has a row too many; a sprite has " +
                            std::to_string(kSide) + " rows");
    }
    if (s.size() != kSide) {
      return Fail(line, "row has " + std::to_string(s.size()) + " characters; a row has " + std::to_string(kSide));
    }
    for (std::size_t col = 0; col < s.size(); ++col) {
      const auto entry = legend_.find(s[col]);
      if (entry == legend_.end()) {
        return Fail(line, "unknown character " + Quoted(s.substr(col, 1)) + " in column " + std::to_string(col + 1) +
                              " (not in the legend)");
      }
      // The row with rows_ at 2 and col at 3 lands in pixel 2 * 9 + 3 = 21. The two size checks
      // above keep the index within the 81 pixels.
      sprite.pixels[static_cast<std::size_t>(rows_ * kSide) + col] = entry->second.colour;
    }
    ++rows_;
  }

  // A sprite ends where the next begins or the text ends; short of rows, it
  // is reported on its own sprite line, where the fix goes.
  bool CloseSprite() {
    // Only too few rows can show up here, as Row refuses a tenth. With no sprite open, as at the
    // first sprite line, this succeeds.
    if (open_ && rows_ != kSide) {
      const Sprite& sprite = result_.sprites.back();
      Fail(sprite.line, "sprite " + Quoted(sprite.name) + " has " + std::to_string(rows_) + " rows; a sprite has " +
                            std::to_string(kSide));
      return false;
    }
    open_ = false;
    return true;
  }

  void Finish(int last_line) {
    if (!CloseSprite()) return;
    // Begin has already refused unknown and repeated names, so once each name is found the result
    // holds exactly the sprites of kSpriteNames, in the order of the text.
    for (const std::string_view name : kSpriteNames) {
      const bool found = std::any_of(result_.sprites.begin(), result_.sprites.end(),
                                     [name](const Sprite& s) { return s.name == name; });
      if (!found) return Fail(last_line, "end of text, and no sprite " + Quoted(name));
    }
    // A colour drawn with but never given would come out black, as the
    // background: in a person that is a hole to see through.
    const std::pair<const char, Entry>* first = nullptr;  // the ungiven colour on the earliest line
    for (const auto& legend : legend_) {
      if (palette_lines_.count(legend.second.colour) == 0 && (!first || legend.second.line < first->second.line)) {
        first = &legend;
      }
    }
    if (first) {
      return Fail(first->second.line, "colour " + std::to_string(first->second.colour) + " of legend character " +
                                          Quoted(std::string_view(&first->first, 1)) + " has no palette entry");
    }
  }

  struct Entry {
    std::uint8_t colour = 0;
    int line = 0;
  };

  ParseResult result_;
  // Needed beside the palette itself, where an entry given as 0 0 0 looks the same as one never
  // given.
  std::map<int, int> palette_lines_;  // entry given, on which line
  std::map<char, Entry> legend_;
  // Rows read so far of the last sprite in the result, 0 to kSide; also the index of the next row
  // to fill.
  int rows_ = 0;
  bool open_ = false;
};

}  // namespace

ParseResult Parse(std::string_view text) { return Parser{}.Run(text); }

std::string WovenFile(std::string_view name) { return "sprites/" + std::string(name) + ".C"; }

std::string WriteInclude(const std::vector<Sprite>& sprites) {
  // 4 bytes of width and height and 81 pixels make the 85 elements of each image.
  const std::string image = "std::array<std::int8_t, " + std::to_string(4 + kPixels) + ">";
  std::string out =
      "// Made by spritegrid from assets/sprites.txt: change the grids and colours there.\n"
      "// The bytes are what the build's PIXCARVE made of each sprite's BMP and of\n"
      "// the palette's swatch, turned by BYTEWEAVE /C into C arrays.\n"
      "#pragma once\n\n"
      "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
      "#include \"game/woven.h\"\n\n"
      "// BYTEWEAVE names every array `data`, so each goes into a namespace of its\n"
      "// own; the words in front make it a constant that every file including\n"
      "// this one shares.\n"
      "namespace sprites_woven {\n";
  // The #include sits on a line of its own, as a directive must, and the file it pulls in
  // completes the declaration that "inline constexpr" begins. The name becomes a namespace, so it
  // has to be a valid identifier and differ from kPaletteName.
  auto woven = [&out](std::string_view name) {
    out += "namespace " + std::string(name) + " {\ninline constexpr\n#include \"" + WovenFile(name) +
           "\"\n}  // namespace " + std::string(name) + "\n";
  };
  for (const Sprite& sprite : sprites) woven(sprite.name);
  woven(kPaletteName);
  out += "}  // namespace sprites_woven\n\nnamespace sprites {\n\n";
  for (const Sprite& sprite : sprites) {
    out += "inline constexpr " + image + " " + sprite.name + " = woven::SignedBytes(sprites_woven::" + sprite.name +
           "::data);\n";
  }
  out += "\n// The level palette, the colours the sprites are drawn in.\n"
         "inline constexpr std::array<std::int8_t, 768> kLevelPalette = woven::SignedBytes(sprites_woven::" +
         std::string(kPaletteName) + "::data);\n";
  out += "\nstruct Named {\n  std::string_view name;\n  const " + image + "* image;\n};\n\n";
  out += "inline constexpr std::array<Named, " + std::to_string(sprites.size()) + "> kAll = {{\n";
  // Takes the address of each image, so the images have to be written out before this table.
  for (const Sprite& sprite : sprites) out += "    {\"" + sprite.name + "\", &" + sprite.name + "},\n";
  out += "}};\n\n}  // namespace sprites\n";
  return out;
}

}  // namespace sprite_grid
