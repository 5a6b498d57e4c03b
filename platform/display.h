// What the monitor shows: the graphics screen through the colour table, or the
// text screen through the 8 x 16 font in 9 x 16 boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clock.h"

namespace pc {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, row by row
  // The text screen's cells as last drawn into this picture: a cell that
  // has not changed is not drawn again.
  std::vector<std::uint32_t> cells;
};

// 320 x 200 in mode 13h, 720 x 400 in text mode.
void render_display(Picture& picture);

// Rows of a picture, [first, last).
struct PictureRows {
  int first = 0, last = 0;
  bool empty() const { return first >= last; }
};
// Brings a kept picture to what the display shows now in one pass: each
// row's inputs are compared with those its pixels were drawn from, kept in
// `drawn_from` (display_inputs' form; empty for none known), and only the
// rows that differ are drawn again (all of them for a new colour table, mode
// or size). Returns the rows drawn, none when the picture showed this
// already; display_shows(drawn_from, t) then tells whether it still does at
// t. Nothing else may draw into the picture meanwhile.
PictureRows update_display(Picture& picture, std::vector<std::uint8_t>& drawn_from);

// Everything the picture is made from right now (mode, memory, colours,
// cursor, blink phases): equal inputs give an equal picture, and comparing
// them costs far less than rendering.
void display_inputs(std::vector<std::uint8_t>& inputs);
// Whether the inputs at moment t (now, or later with nothing written
// meanwhile) are `inputs`: compared where they lie, nothing copied.
bool display_shows(const std::vector<std::uint8_t>& inputs, Nanos t);
// The next moment the picture changes by itself, with nothing written: a
// blink phase of the text screen turning; kNever in graphics.
Nanos display_next_change(Nanos t);

// Writes a picture as a PNG file; false, errno set, when it cannot be
// written (a file of ours is then removed; a device is left as it is).
bool write_png(const std::string& path, const Picture& picture);
// The same, done off the machine's line: the snaps a script takes are
// written in the order taken, and one that cannot be is said on stderr.
// finish_snaps waits until all are written.
void write_snap(std::string path, Picture picture);
bool finish_snaps();  // false when one could not be written

}  // namespace pc
