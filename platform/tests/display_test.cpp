/*
 * Drives an emulated PC's video state the way a program would, through BIOS interrupt 0x10, the
 * DAC ports and raw video memory, and compares the rendered pixels with expected ones. The
 * fixtures set up a powered-on machine and, for text tests, mode 3 with the cursor out of sight.
 * The first tests check full drawings by render_display. Later ones check the shortcuts, which are
 * snapshots of the display's inputs, the next blink time and partial redraws, against a fresh
 * drawing of the same state. The machine is shared state behind free functions, so the order of
 * writes, clock advances and snapshots inside a test matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/timeline.h"
#include "platform/vga.h"

namespace {

// With 80 by 25 cells this box gives the 720 by 400 text picture: 80 * 9 and 25 * 16.
constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;

// Function 0 of the video BIOS takes the mode in AL. The byte parameter leaves AH zero, which
// selects that function. Bit 7 of the mode asks to keep the screen memory, so 0x93 is mode 0x13
// without clearing.
void set_mode(std::uint8_t mode) {
  pc::Regs r;
  r.ax = mode;
  pc::int86(0x10, r);
}

// AH = 2 sets the cursor, with the row in DH and the column in DL: column 7, row 24 gives 0x1807.
// A column above 255 would spill into the row.
void set_cursor(int column, int row) {
  pc::Regs r;
  r.ax = 0x0200;
  r.dx = static_cast<std::uint16_t>(row << 8 | column);
  pc::int86(0x10, r);
}

// The write to 0x3C8 selects the entry, and the next three writes to 0x3C9 fill its red, green and
// blue in that order, so the sequence must not be reordered. Levels are 6 bits, 0 to 63.
void set_dac(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  pc::outp(0x3C8, index);
  pc::outp(0x3C9, red);
  pc::outp(0x3C9, green);
  pc::outp(0x3C9, blue);
}

// Each cell is two bytes, character then attribute. At 80 columns, cell (79, 24) starts at byte
// (24 * 80 + 79) * 2 = 3998. Nothing checks the range, so callers must stay on the screen.
void put_cell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  std::uint8_t* cell = pc::text_memory() + (row * pc::kTextColumns + column) * 2;
  cell[0] = ch;
  cell[1] = attribute;
}

std::uint32_t pixel(const pc::Picture& picture, int x, int y) {
  return picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
}

// A cell as text: '#' foreground, '.' background, '?' anything else.
std::array<std::string, kCellHeight> cell_shape(const pc::Picture& picture, int column, int row,
                                                std::uint32_t foreground, std::uint32_t background) {
  std::array<std::string, kCellHeight> shape;
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      const std::uint32_t p = pixel(picture, column * kCellWidth + x, row * kCellHeight + y);
      // The foreground is tested first, so a cell whose two colours are equal, such as black on
      // black, reads as all '#'.
      shape[static_cast<std::size_t>(y)] += p == foreground ? '#' : p == background ? '.' : '?';
    }
  }
  return shape;
}

// The CGA/EGA text colours, 0 black to 15 white.
constexpr std::array<std::uint32_t, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Powers the machine on before each test, so that none depends on the mode, memory or clock left
// by the one before.
class Display : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

TEST_F(Display, GraphicsShowsEveryPixelThroughTheColourTable) {
  set_mode(0x13);
  // Every 6-bit level appears in each component, and the entries differ.
  for (int i = 0; i < 256; ++i) {
    // Entry 200, for example, gets red 8, green 55 and blue 50. Red and blue together identify the
    // entry, so a lookup of the wrong one gives a wrong colour.
    set_dac(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(63 - i % 64),
            static_cast<std::uint8_t>(i / 4));
  }
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    // The cast wraps the index at 256. Shifting each row by 3 makes neighbouring rows differ, so
    // swapped or misplaced rows show up as well as columns.
    for (int x = 0; x < pc::kScreenWidth; ++x) pc::video_memory()[y * 320 + x] = static_cast<std::uint8_t>(x + 3 * y);
  }

  pc::Picture picture;
  pc::render_display(picture);
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 200);
  ASSERT_EQ(picture.pixels.size(), 64000u);

  // Maps 0..63 onto 0..255, rounding to the nearest: 21 becomes 85 and 63 becomes 255.
  const auto level = [](int v) { return static_cast<std::uint32_t>(std::lround(v * 255.0 / 63.0)); };
  // Counting stops both loops after five bad pixels, which keeps a broken drawing from reporting
  // up to 64000 failures.
  int wrong = 0;
  for (int y = 0; y < 200 && wrong < 5; ++y) {
    for (int x = 0; x < 320 && wrong < 5; ++x) {
      // Repeats the wrap of the byte written above: the last pixel has 319 + 3 * 199 = 916, which
      // is entry 148.
      const int i = (x + 3 * y) & 0xFF;
      const std::uint32_t expected = level(i % 64) << 16 | level(63 - i % 64) << 8 | level(i / 4);
      if (pixel(picture, x, y) != expected) {
        ++wrong;
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << pixel(picture, x, y) << ", not "
                      << expected;
      }
    }
  }
}

TEST_F(Display, SixBitLevelsScaleToTheFullEightBitRange) {
  struct Case {
    std::uint8_t index;
    int x, y;
    std::uint8_t red, green, blue;
    std::uint32_t expected;
  };
  // The four entries sit in the four corners of the screen, so the edges of the picture are
  // checked along with the scaling.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0, 0x000000},         // black stays black
      {1, 319, 0, 63, 63, 63, 0xFFFFFF},    // full level is full 255
      {128, 0, 199, 21, 42, 0, 0x55AA00},   // the text colours' levels
      {255, 319, 199, 1, 32, 62, 0x0482FB},  // 4.05, 129.52, 250.95: the nearest
  };
  set_mode(0x13);
  for (const Case& c : cases) {
    set_dac(c.index, c.red, c.green, c.blue);
    pc::video_memory()[c.y * 320 + c.x] = c.index;
  }
  pc::Picture picture;
  pc::render_display(picture);
  for (const Case& c : cases) {
    EXPECT_EQ(pixel(picture, c.x, c.y), c.expected) << "entry " << int{c.index};
  }

  // A palette change shows at once, with the screen memory untouched: fades.
  set_dac(255, 0, 0, 63);
  pc::render_display(picture);
  EXPECT_EQ(pixel(picture, 319, 199), 0x0000FFu);
}

class TextScreen : public Display {
 protected:
  void SetUp() override {
    // Power on first, so that the mode and cursor set next apply to the fresh machine.
    Display::SetUp();
    set_mode(0x03);
    set_cursor(0, 26);  // out of sight, as the programs park it
  }
};

TEST_F(TextScreen, AttributesChooseTheSixteenForegroundsAndEightBackgrounds) {
  for (int i = 0; i < 16; ++i) {
    put_cell(i, 0, 0xDB, static_cast<std::uint8_t>(i));                // full block in colour i
    // Bits 4 to 6 of the attribute choose the background. Masking with 7 keeps bit 7, the blink
    // bit, clear: i = 9 gives 0x1F, white on blue.
    put_cell(i, 1, ' ', static_cast<std::uint8_t>((i & 7) << 4 | 15));  // space on colour i & 7
  }
  pc::Picture picture;
  pc::render_display(picture);
  ASSERT_EQ(picture.width, 720);
  ASSERT_EQ(picture.height, 400);

  const std::array<std::string, kCellHeight> all_set = {
      "#########", "#########", "#########", "#########", "#########", "#########", "#########", "#########",
      "#########", "#########", "#########", "#########", "#########", "#########", "#########", "#########"};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE("colour " + std::to_string(i));
    // The block is a line-drawing character: its 9th column is set too.
    EXPECT_EQ(cell_shape(picture, i, 0, kTextColours[static_cast<std::size_t>(i)], 0x000000), all_set);
    // The background is passed as cell_shape's foreground here, so all '#' means that the whole
    // cell, ninth column included, has the background colour.
    EXPECT_EQ(cell_shape(picture, i, 1, kTextColours[static_cast<std::size_t>(i & 7)], 0xFFFFFF), all_set);
  }
}

TEST_F(TextScreen, GlyphsFillTheirBoxAndOnlyLineCharactersReachTheNinthColumn) {
  struct Case {
    std::uint8_t ch;
    const char* what;
    std::array<std::string, kCellHeight> shape;
  };
  const Case cases[] = {
      {0xC4, "horizontal line: joins its neighbours",
       {".........", ".........", ".........", ".........", ".........", ".........", ".........", "#########",
        ".........", ".........", ".........", ".........", ".........", ".........", ".........", "........."}},
      {0xC3, "vertical line with a branch to the right",
       {"...##....", "...##....", "...##....", "...##....", "...##....", "...##....", "...##....", "...######",
        "...##....", "...##....", "...##....", "...##....", "...##....", "...##....", "...##....", "...##...."}},
      {0xB2, "dark shade: rightmost column set, but no line character",
       {"##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.",
        "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###.", "##.###.#.", ".###.###."}},
      {' ', "space",
       {".........", ".........", ".........", ".........", ".........", ".........", ".........", ".........",
        ".........", ".........", ".........", ".........", ".........", ".........", ".........", "........."}},
  };
  // Yellow on blue, in the last cell, so that the far edges are reached too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same cell, which covers pixels 711 to 719 across and 384 to 399
    // down.
    put_cell(79, 24, c.ch, 0x1E);
    pc::Picture picture;
    pc::render_display(picture);
    EXPECT_EQ(cell_shape(picture, 79, 24, 0xFFFF55, 0x0000AA), c.shape);
  }
}

TEST_F(TextScreen, CursorAndBlinkingCharactersFollowTheFrameCount) {
  // Both blinks start lit and spend half their period out: the cursor is on in frames 0 to 7 of
  // each 16, characters in 0 to 15 of each 32. Frame 1000 is 8 in both counts, so the cursor is
  // off and the character on.
  struct Case {
    std::int64_t frame;
    bool cursor_on;
    bool blinker_on;
  };
  // The cursor blinks every 16 frames, characters every 32.
  const Case cases[] = {
      {0, true, true}, {7, true, true}, {8, false, true}, {15, false, true}, {16, true, false},
      {24, false, false}, {31, false, false}, {32, true, true}, {1000, false, true},
  };
  put_cell(10, 5, 0xDB, 0xCE);  // blinking yellow block on red: bit 7 blinks, is not bright
  set_cursor(3, 2);             // over a space in light grey on black
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    // The clock is advanced from case to case and not reset, so the frames in the table must rise.
    pc::clock_advance_to(pc::frame_start(c.frame));
    pc::Picture picture;
    pc::render_display(picture);
    // One pixel inside the block is enough: when the character blinks out, its cell shows the red
    // background.
    EXPECT_EQ(pixel(picture, 10 * 9 + 4, 5 * 16 + 8), c.blinker_on ? 0xFFFF55u : 0xAA0000u);
    const std::string cursor_line = c.cursor_on ? "#########" : ".........";
    const auto cursor_cell = cell_shape(picture, 3, 2, 0xAAAAAA, 0x000000);
    EXPECT_EQ(cursor_cell[12], ".........");
    EXPECT_EQ(cursor_cell[13], cursor_line);
    EXPECT_EQ(cursor_cell[14], cursor_line);
    EXPECT_EQ(cursor_cell[15], ".........");
  }
}

// A window sleeps through frames whose picture cannot have changed: the
// inputs compared where they lie, and the next blink turn, must agree with
// what rendering would show.
TEST_F(TextScreen, AStillPictureChangesByItselfOnlyWhereABlinkTurns) {
  set_cursor(3, 2);
  std::vector<std::uint8_t> shown;
  // Records the inputs the picture depends on. The checks below ask whether that record still
  // describes the display at a given time.
  pc::display_inputs(shown);
  EXPECT_TRUE(pc::display_shows(shown, pc::frame_start(7)));
  EXPECT_FALSE(pc::display_shows(shown, pc::frame_start(8)));  // the cursor goes out
  EXPECT_EQ(pc::display_next_change(pc::frame_start(3)), pc::frame_start(8));
  // The answer lies strictly after the time asked about: at the very start of frame 8 it is the
  // next turn, frame 16.
  EXPECT_EQ(pc::display_next_change(pc::frame_start(8)), pc::frame_start(16));
  EXPECT_EQ(pc::display_next_change(pc::frame_start(16) - 1), pc::frame_start(16));
  put_cell(79, 24, 'x', 0x07);
  EXPECT_FALSE(pc::display_shows(shown, pc::now()));
  // A new record is taken after each change, so that the next mismatch can only come from the next
  // change.
  pc::display_inputs(shown);
  EXPECT_TRUE(pc::display_shows(shown, pc::now()));

  set_mode(0x13);  // graphics: only a write changes the picture
  EXPECT_FALSE(pc::display_shows(shown, pc::now()));
  pc::display_inputs(shown);
  // No blinking in graphics, so no point in time at which the picture would change unaided.
  EXPECT_EQ(pc::display_next_change(pc::now()), pc::kNever);
  // The last byte on the screen, offset 63999, so a comparison that stops short would miss it.
  pc::video_memory()[320 * 200 - 1] = 1;
  EXPECT_FALSE(pc::display_shows(shown, pc::now()));
  pc::display_inputs(shown);
  set_dac(0, 1, 2, 3);
  EXPECT_FALSE(pc::display_shows(shown, pc::now()));
}

TEST_F(TextScreen, CursorShowsOnlyOnTheScreen) {
  struct Case {
    int column, row;
    bool shown;
  };
  // Rows run from 0 to 24, so row 25 is the first one past the bottom edge.
  const Case cases[] = {{0, 0, true}, {79, 24, true}, {0, 25, false}, {0, 26, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cursor at " + std::to_string(c.column) + ", " + std::to_string(c.row));
    set_cursor(c.column, c.row);
    pc::Picture picture;
    pc::render_display(picture);
    // The screen is blank light grey on black: only the cursor can light pixels.
    int lit = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (pixel(picture, x, y) == 0x000000) continue;
        ++lit;
        EXPECT_EQ(pixel(picture, x, y), 0xAAAAAAu);
        EXPECT_EQ(x / kCellWidth, c.column);
        EXPECT_EQ(y / kCellHeight, c.row);
        // VGA's rows 13 and 14 of the cell, the last one clear.
        EXPECT_GE(y % kCellHeight, 13);
        EXPECT_LE(y % kCellHeight, 14);
      }
    }
    // Two scan lines across the full nine columns make 18 lit pixels, or none when the cursor is
    // off the screen.
    EXPECT_EQ(lit, c.shown ? 2 * kCellWidth : 0);
  }
}

// A picture drawn again keeps the cells that did not change: it must still
// be the picture a fresh drawing gives, through text, graphics and back.
TEST(DisplayCells, ARedrawnPictureIsTheFreshOne) {
  pc::power_on_for_test();
  pc::Picture kept;
  // Draws over the kept picture and then into an empty one, which has no earlier cells to reuse,
  // so any stale cell in the kept picture makes the two differ.
  const auto expect_fresh = [&](const char* when) {
    pc::render_display(kept);
    pc::Picture fresh;
    pc::render_display(fresh);
    EXPECT_TRUE(kept.pixels == fresh.pixels) << when;
  };
  pc::write_text("Hello", 0x1F);
  expect_fresh("text written");
  // Cell 81 is column 1 of row 1. The two bytes are written straight to memory, without a BIOS
  // call that could announce the change.
  pc::text_memory()[2 * 81] = 'X';
  pc::text_memory()[2 * 81 + 1] = 0x4E;
  expect_fresh("one cell changed");
  pc::wait_until(pc::now() + 300 * pc::kMillisecond);  // the cursor blinks
  expect_fresh("the cursor blinked");
  pc::Regs regs;
  regs.ax = 0x0013;
  pc::int86(0x10, regs);
  // The size drops from 720 by 400 to 320 by 200, so nothing of the text picture may be carried
  // over.
  expect_fresh("graphics");
  regs.ax = 0x0003;
  pc::int86(0x10, regs);
  pc::write_text("again", 0x07);
  expect_fresh("text again");
}

// The window draws only the rows update_display says it drew: each step's
// band must hold every row that changed, and nothing outside it may change,
// the whole being the fresh picture all the same.
TEST(DisplayRows, AKeptPictureIsDrawnOnlyWhereItsInputsChanged) {
  pc::power_on_for_test();
  // The rows drawn are half-open: {57, 58} is row 57 alone, and an empty pair means nothing was
  // drawn. The steps build on each other's state, so "a byte written as it was" only holds right
  // after "one byte".
  struct Step {
    const char* what;
    void (*act)();
    pc::PictureRows drawn;
  };
  const Step steps[] = {
      {"graphics", [] { set_mode(0x13); }, {0, 200}},
      {"nothing", [] {}, {}},
      {"one byte", [] { pc::video_memory()[57 * 320 + 100] = 9; }, {57, 58}},
      {"a byte written as it was", [] { pc::video_memory()[57 * 320 + 100] = 9; }, {}},
      {"two rows apart",
       [] {
         // Rows 3 and 190 change, but the result is a single band, so it must span everything
         // between them: 3 up to, not including, 191.
         pc::video_memory()[3 * 320] = 1;
         pc::video_memory()[190 * 320 + 319] = 2;
       },
       {3, 191}},
      {"the first byte", [] { pc::video_memory()[0] = 5; }, {0, 1}},
      {"the last byte", [] { pc::video_memory()[320 * 200 - 1] = 3; }, {199, 200}},
      {"memory past the screen", [] { pc::video_memory()[320 * 200] = 4; }, {}},
      {"a colour nobody shows", [] { set_dac(200, 1, 2, 3); }, {0, 200}},
      {"the colour table as it was", [] { set_dac(200, 1, 2, 3); }, {}},
      {"text",
       [] {
         // The cursor goes to row 24 so that its later blink has a known band: 24 * 16 = 384 to
         // 400. That step waits 8 frames, half a cursor period, which flips it from any phase.
         set_mode(0x03);
         set_cursor(7, 24);
       },
       {0, 400}},
      {"a cell", [] { put_cell(5, 2, 'x', 0x1E); }, {32, 48}},
      {"the cursor blinks", [] { pc::wait_until(pc::frame_start(pc::frame_at(pc::now()) + 8)); }, {384, 400}},
      {"graphics, memory kept", [] { set_mode(0x93); }, {0, 200}},
  };
  pc::Picture kept;
  // Carried from step to step together with the kept picture: it holds the inputs that picture was
  // drawn from. Both start empty, so the first step draws everything.
  std::vector<std::uint8_t> drawn_from;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // A copy, since update_display changes the kept picture in place and the old rows are needed
    // for the comparison below.
    const std::vector<std::uint32_t> before = kept.pixels;
    step.act();
    const pc::PictureRows drawn = pc::update_display(kept, drawn_from);
    EXPECT_EQ(drawn.first, step.drawn.first);
    EXPECT_EQ(drawn.last, step.drawn.last);
    pc::Picture fresh;
    pc::render_display(fresh);
    ASSERT_EQ(kept.width, fresh.width);
    ASSERT_EQ(kept.height, fresh.height);
    EXPECT_TRUE(kept.pixels == fresh.pixels);
    // After a change of size the old rows have no counterpart, so only steps that keep the size
    // are compared row by row.
    if (before.size() == kept.pixels.size()) {
      for (int y = 0; y < kept.height; ++y) {
        if (y >= drawn.first && y < drawn.last) continue;
        const auto row = static_cast<std::ptrdiff_t>(y) * kept.width;
        EXPECT_TRUE(std::equal(before.begin() + row, before.begin() + row + kept.width, kept.pixels.begin() + row))
            << "row " << y << " changed outside the band";
      }
    }
    // The record must match the display after every update, even one that drew nothing, or the
    // next step would compare against stale inputs.
    EXPECT_TRUE(pc::display_shows(drawn_from, pc::now()));
  }
}

}  // namespace
