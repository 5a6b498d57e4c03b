#include "level.h"
#include "platform/program_image.h"

namespace {

// The three levels as pictures in kCellGlyphs, one string a row, row 1
// first.
constexpr std::uint8_t cell_code(char c) {
  const int code = CellCode(c);
  return code < 0 ? kEmpty : static_cast<std::uint8_t>(code);
}

using Picture = std::array<const char*, kRows>;

constexpr LevelData make_level(int column, int row, const Picture& picture) {
  LevelData level{};
  level[0] = static_cast<std::uint8_t>(column);
  level[1] = static_cast<std::uint8_t>(row);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) level[2 + y * kColumns + x] = cell_code(picture[y][x]);
  }
  return level;
}

constexpr Picture kMap = {
    "################h##################",
    "#..........$....h.....$...........#",
    "#H###############################H#",
    "#H-------------------------------H#",
    "#H...............................H#",
    "#H........$......$...............H#",
    "#H---$..$..........$........$..--H#",
    "#H..###########################..H#",
    "xH...............................H#",
    "x############H#####################",
    "x############H---------------------",
    "x#.........##H.....................",
    "xx$$$$$$$$$x#H.....................",
    "###########x#H----------....$..$...",
    "###########x#H..........#%%#x%%x###",
    ".............H.....................",
    "$............H..........$...------.",
    "H##########%%%......H##%%##H.#%%###",
    "H----------.$....$..H..$...H.......",
    "H..........###...$..H.%##%%#.......",
    "H................$..H..............",
    "#####%%%######%%%#####%%%%###%#####",
};

constexpr Picture kMap1 = {
    "..$.$...............---------.$....",
    "########H..........H.........##....",
    "........H############H.............",
    "........H............H.............",
    "........H....$.......###x##H.......",
    "........%%%%%%H%%..........H.......",
    "..............H........####H#######",
    "##############H############H#######",
    "##############H############H..$..##",
    "###..$$.H#####H..$..############H##",
    "###H####H#####H#################H##",
    "###H.$##H.....H##H$##########...H##",
    "########H########H###########H#####",
    "#H..$###H--------H-----------H#####",
    "#H####.......................H...##",
    "#H####.......................H..$##",
    "#H...........................H#####",
    "######H......................H#####",
    "######H$..$............$.$..xH#####",
    "######H######################H#####",
    "######H......................H#####",
    "###################################",
};

constexpr Picture kMap3 = {
    "h.........h..................h.....",
    "h.$$$$.-..h....$$$$$$-$$--$--H.....",
    "hH#####.##H....######H##.##..H.....",
    "hH#####.##H....######H##.##..H.$$$$",
    "hH##$...##H....##$---H.#.#.-.H#####",
    "hH###H..##H....###H.....x....H.....",
    "hH###H..##H....###H.....x....H---..",
    "hH##-H..##H.$..##.H$...#$#...H...$.",
    "hH##H...######H######H##$##..H...$.",
    "hH##H...######H######H##.##..H...$.",
    "hH--H.........H------H.......H...$.",
    "h...h........................H.....",
    "..-.h...-........$.-----.....#####H",
    "##h-h..H.H.....H###.....H.........H",
    "..h.-..H.H.....H#.......H---------H",
    "..h..-.H.########..................",
    "..h...-H...........................",
    "..h................................",
    "..h................................",
    "..h................................",
    "..h................................",
    "###################################",
};

}  // namespace

// Each level is its start column and row followed by its cells, as one block:
// DrawLevel finds the start just before the first cell.
LevelData level1 = make_level(10, 21, kMap);  // 26 gold
LevelData level2 = make_level(28, 21, kMap1);  // 16 gold
LevelData level3 = make_level(1, 13, kMap3);  // 28 gold

namespace {
// As loaded, the cells dug and refilled in play: a program started again (a
// rewind) finds them so.
const pc::AsLoaded kLoaded{level1, level2, level3};
}  // namespace

std::uint8_t* const coord1 = level1.data();
std::uint8_t* const map = level1.data() + 2;
std::uint8_t* const coord2 = level2.data();
std::uint8_t* const map1 = level2.data() + 2;
std::uint8_t* const coord3 = level3.data();
std::uint8_t* const map3 = level3.data() + 2;
