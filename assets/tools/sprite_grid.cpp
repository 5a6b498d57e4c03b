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
      ++line;
      Line(line, TrimEnd(text.substr(0, end)));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    if (!result_.error) Finish(line);
    if (result_.error) result_.sprites.clear();
    return std::move(result_);
  }

 private:
  void Fail(int line, std::string message) { result_.error = ParseError{line, std::move(message)}; }

  void Line(int line, std::string_view s) {
    // Keyword lines may end in a comment; rows may not, so that a stray ';'
    // in a row is reported as the character it is.
    const std::vector<std::string_view> words = Words(TrimEnd(s.substr(0, s.find(kComment))));
    if (words.empty()) return;
    // A keyword alone is shorter than a row, so it cannot be taken for one.
    if (words.front() == "legend") {
      Legend(line, words);
    } else if (words.front() == "sprite") {
      Begin(line, words);
    } else if (std::any_of(s.begin(), s.end(), IsBlank)) {
      Fail(line, Quoted(words.front()) + " is not a keyword (legend, sprite), and a row has no blanks");
    } else {
      Row(line, s);
    }
  }

  void Legend(int line, const std::vector<std::string_view>& words) {
    if (!result_.sprites.empty()) return Fail(line, "legend entries come before the first sprite");
    if (words.size() != 3) return Fail(line, "a legend entry is: legend CHARACTER COLOUR");
    if (words[1].size() != 1) return Fail(line, "legend character " + Quoted(words[1]) + " must be one character");
    int colour = -1;
    const std::string_view number = words[2];
    const auto [end, fault] = std::from_chars(number.data(), number.data() + number.size(), colour);
    if (fault != std::errc{} || end != number.data() + number.size()) {
      return Fail(line, "legend colour " + Quoted(number) + " is not a number");
    }
    if (!IsAllowedColour(colour)) {
      return Fail(line, "colour " + std::string(number) + " is not one the sprites may use (" + AllowedList() + ")");
    }
    const char c = words[1].front();
    if (const auto known = legend_.find(c); known != legend_.end()) {
      return Fail(line, "character " + Quoted(words[1]) + " is already in the legend (line " +
                            std::to_string(known->second.line) + ")");
    }
    legend_[c] = Entry{static_cast<std::uint8_t>(colour), line};
  }

  void Begin(int line, const std::vector<std::string_view>& words) {
    if (words.size() != 2) return Fail(line, "a sprite line is: sprite NAME");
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
      sprite.pixels[static_cast<std::size_t>(rows_ * kSide) + col] = entry->second.colour;
    }
    ++rows_;
  }

  // A sprite ends where the next begins or the text ends; short of rows, it
  // is reported on its own sprite line, where the fix goes.
  bool CloseSprite() {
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
    for (const std::string_view name : kSpriteNames) {
      const bool found = std::any_of(result_.sprites.begin(), result_.sprites.end(),
                                     [name](const Sprite& s) { return s.name == name; });
      if (!found) return Fail(last_line, "end of text, and no sprite " + Quoted(name));
    }
  }

  struct Entry {
    std::uint8_t colour = 0;
    int line = 0;
  };

  ParseResult result_;
  std::map<char, Entry> legend_;
  int rows_ = 0;
  bool open_ = false;
};

}  // namespace

ParseResult Parse(std::string_view text) { return Parser{}.Run(text); }

std::string WriteInclude(const std::vector<Sprite>& sprites) {
  const std::string type = "std::array<std::int8_t, " + std::to_string(4 + kPixels) + ">";
  std::string out =
      "// Made by spritegrid from assets/sprites.txt: change the grids there.\n"
      "#pragma once\n\n"
      "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
      "namespace sprites {\n";
  for (const Sprite& sprite : sprites) {
    out += "\ninline constexpr " + type + " " + sprite.name + " = {\n    0, " + std::to_string(kSide) + ", 0, " +
           std::to_string(kSide) + ",";
    for (std::size_t i = 0; i < sprite.pixels.size(); ++i) {
      out += (i % kSide == 0) ? "\n    " : " ";
      out += std::to_string(sprite.pixels[i]) + ",";
    }
    out += "\n};\n";
  }
  out += "\nstruct Named {\n  std::string_view name;\n  const " + type + "* image;\n};\n\n";
  out += "inline constexpr std::array<Named, " + std::to_string(sprites.size()) + "> kAll = {{\n";
  for (const Sprite& sprite : sprites) out += "    {\"" + sprite.name + "\", &" + sprite.name + "},\n";
  out += "}};\n\n}  // namespace sprites\n";
  return out;
}

}  // namespace sprite_grid
