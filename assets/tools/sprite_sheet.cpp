// sprite_sheet OUT.png
//
// A contact sheet of the game's sprites for reviewing the art: first every
// sprite on its own, 8 times enlarged, in rows of related frames (tiles; the
// dig from brick to empty; walking left and right; climbing and falling;
// hanging left and right; the enemy's walking, climbing and hanging); then a
// small made-up level, 4 times enlarged, with the persons drawn over the tiles
// as the game draws them, colour 0 left out.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "game/sprites.inc"
#include "platform/display.h"

namespace {

using Image = std::array<std::int8_t, 85>;

constexpr int kSide = 9;
constexpr int kBigScale = 8;
constexpr int kSceneScale = 4;
constexpr int kGap = 8;  // between sprites and around the sections, in sheet pixels

// A colour of the level palette as the sheet's 0xRRGGBB.
constexpr std::uint32_t Colour(std::uint8_t index) {
  std::uint32_t rgb = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    rgb = rgb << 8 | static_cast<std::uint8_t>(sprites::kLevelPalette[std::size_t{index} * 3 + c]);
  }
  return rgb;
}
constexpr std::uint32_t kBetween = 0x303030;  // not a game colour, so the cells stand apart

constexpr std::array<std::array<std::string_view, 7>, 8> kRows = {{
    {"wall", "beton", "lestn", "kanat", "gold", "Empty_Spr"},
    {"wall", "wall1", "wall2", "wall3", "wall4", "wall5", "Empty_Spr"},
    {"man_lft", "man_lft1", "man_lft2", "man_rgh", "man_rgh1", "man_rgh2"},
    {"man_up1", "man_up2", "man_up3", "mandown"},
    {"manknt1l", "manknt2l", "manknt3l", "manknt1r", "manknt2r", "manknt3r"},
    {"bad_lft", "bad_lft1", "bad_lft2", "bad_rgh", "bad_rgh1", "bad_rgh2"},
    {"bad_up1", "bad_up2", "bad_up3"},
    {"bad_knt1l", "badknt2l", "badknt3l", "badknt1r", "badknt2r", "badknt3r"},
}};

// The made-up level: '#' brick, '%' concrete, 'H' ladder, '-' rope, '$' gold,
// '1' to '5' the dig stages, 'E' a dug-out cell.
constexpr std::array<std::string_view, 10> kScene = {
    ".........HH.........",
    "---------HH---------",
    ".........HH.........",
    "####%%%##HH##%%%####",
    ".........HH.........",
    ".........HH.........",
    "$........HH.......$.",
    "####%%%##HH##%%%####",
    ".........HH.........",
    "#12345E##%%%%#######",
};
constexpr int kSceneCols = 20;
constexpr int kSceneRows = static_cast<int>(kScene.size());

struct Placed {
  int col, row;
  std::string_view name;
};
constexpr std::array<Placed, 40> kPersons = {{
    {1, 1, "manknt1l"},  {2, 1, "manknt2l"},  {3, 1, "manknt3l"},  {5, 1, "manknt1r"},  {6, 1, "manknt2r"},
    {7, 1, "manknt3r"},  {12, 1, "bad_knt1l"}, {13, 1, "badknt2l"}, {14, 1, "badknt3l"}, {16, 1, "badknt1r"},
    {17, 1, "badknt2r"}, {18, 1, "badknt3r"}, {1, 2, "man_lft"},   {2, 2, "man_lft1"},  {3, 2, "man_lft2"},
    {5, 2, "man_rgh"},   {6, 2, "man_rgh1"},  {7, 2, "man_rgh2"},  {12, 2, "bad_lft"},  {13, 2, "bad_lft1"},
    {14, 2, "bad_lft2"}, {16, 2, "bad_rgh"},  {17, 2, "bad_rgh1"}, {18, 2, "bad_rgh2"}, {9, 4, "man_up1"},
    {9, 5, "man_up2"},   {9, 6, "man_up3"},   {10, 4, "bad_up1"},  {10, 5, "bad_up2"},  {10, 6, "bad_up3"},
    {3, 5, "mandown"},   {6, 6, "man_lft"},   {14, 6, "bad_rgh"},  {0, 8, "man_rgh"},   {9, 0, "man_up2"},
    {10, 0, "bad_up2"},  {9, 8, "man_up2"},   {16, 8, "man_lft"},  {17, 6, "man_rgh"},  {12, 8, "bad_lft"},
}};

const Image* Find(std::string_view name) {
  for (const sprites::Named& s : sprites::kAll) {
    if (s.name == name) return s.image;
  }
  return nullptr;
}

const Image* SceneTile(char c) {
  switch (c) {
    case '#': return &sprites::wall;
    case '%': return &sprites::beton;
    case 'H': return &sprites::lestn;
    case '-': return &sprites::kanat;
    case '$': return &sprites::gold;
    case '1': return &sprites::wall1;
    case '2': return &sprites::wall2;
    case '3': return &sprites::wall3;
    case '4': return &sprites::wall4;
    case '5': return &sprites::wall5;
    case 'E': return &sprites::Empty_Spr;
    default: return nullptr;
  }
}

class Sheet {
 public:
  Sheet(int width, int height) {
    picture_.width = width;
    picture_.height = height;
    picture_.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBetween);
  }

  void Fill(int x, int y, int w, int h, std::uint32_t rgb) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) At(i, j) = rgb;
    }
  }

  // keyed: colour 0 is left out, as the game draws persons over tiles.
  void Put(int x, int y, const Image& image, int scale, bool keyed) {
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        const auto index = static_cast<std::uint8_t>(image[static_cast<std::size_t>(4 + r * kSide + c)]);
        if (keyed && index == 0) continue;
        Fill(x + c * scale, y + r * scale, scale, scale, Colour(index));
      }
    }
  }

  const pc::Picture& picture() const { return picture_; }

 private:
  std::uint32_t& At(int x, int y) {
    return picture_.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture_.width) +
                           static_cast<std::size_t>(x)];
  }
  pc::Picture picture_;
};

// The names the rows leave out, so that the sheet shows every sprite.
std::vector<std::string_view> Leftovers() {
  std::vector<std::string_view> left;
  for (const sprites::Named& s : sprites::kAll) {
    const bool shown = std::any_of(kRows.begin(), kRows.end(), [&](const auto& row) {
      return std::find(row.begin(), row.end(), s.name) != row.end();
    });
    if (!shown) left.push_back(s.name);
  }
  return left;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sprite_sheet OUT.png\n");
    return 2;
  }
  std::vector<std::vector<std::string_view>> rows;
  for (const auto& row : kRows) {
    rows.emplace_back();
    for (const std::string_view name : row) {
      if (!name.empty()) rows.back().push_back(name);
    }
  }
  if (const auto left = Leftovers(); !left.empty()) rows.push_back(left);

  constexpr int kBig = kSide * kBigScale;
  std::size_t widest = 0;
  for (const auto& row : rows) widest = std::max(widest, row.size());
  const int sprites_width = kGap + static_cast<int>(widest) * (kBig + kGap);
  const int scene_width = 2 * kGap + kSceneCols * kSide * kSceneScale;
  const int sprites_height = kGap + static_cast<int>(rows.size()) * (kBig + kGap);
  const int scene_height = kSceneRows * kSide * kSceneScale + kGap;
  Sheet sheet(std::max(sprites_width, scene_width), sprites_height + scene_height);

  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const Image* image = Find(rows[r][c]);
      if (image == nullptr) {
        std::fprintf(stderr, "no sprite '%.*s'\n", static_cast<int>(rows[r][c].size()), rows[r][c].data());
        return 1;
      }
      const int x = kGap + static_cast<int>(c) * (kBig + kGap);
      const int y = kGap + static_cast<int>(r) * (kBig + kGap);
      sheet.Fill(x, y, kBig, kBig, Colour(0));
      sheet.Put(x, y, *image, kBigScale, false);
    }
  }

  // Tiles on black, then the persons over them: the order the game draws in.
  const int scene_x = kGap;
  const int scene_y = sprites_height;
  constexpr int kCell = kSide * kSceneScale;
  sheet.Fill(scene_x, scene_y, kSceneCols * kCell, kSceneRows * kCell, Colour(0));
  for (int row = 0; row < kSceneRows; ++row) {
    for (int col = 0; col < kSceneCols; ++col) {
      if (const Image* tile = SceneTile(kScene[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)])) {
        sheet.Put(scene_x + col * kCell, scene_y + row * kCell, *tile, kSceneScale, true);
      }
    }
  }
  for (const Placed& person : kPersons) {
    const Image* image = Find(person.name);
    if (image == nullptr) {
      std::fprintf(stderr, "no sprite '%.*s'\n", static_cast<int>(person.name.size()), person.name.data());
      return 1;
    }
    sheet.Put(scene_x + person.col * kCell, scene_y + person.row * kCell, *image, kSceneScale, true);
  }

  if (!pc::write_png(argv[1], sheet.picture())) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 1;
  }
  return 0;
}
