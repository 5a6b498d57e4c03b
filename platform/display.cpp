#include "display.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "bios.h"
#include "clock.h"
#include "timeline.h"
#include "vga.h"

namespace pc {
namespace {

#include "font_8x16.inc"  // kFont8x16, converted from the console font at build time

constexpr int kGlyphHeight = 16;
constexpr int kCellWidth = 9;  // VGA text boxes are 9 dots wide around 8-dot glyphs
constexpr int kTextWidth = kTextColumns * kCellWidth;    // 720
constexpr int kTextHeight = kTextRows * kGlyphHeight;    // 400

// The BIOS cursor shape 6-7 (of 8 CGA lines) is set on a 16-row VGA cell
// as rows 13 and 14 (its cursor start and end registers), the last row
// left clear.
constexpr int kCursorFirstRow = 13;
constexpr int kCursorLastRow = 14;

// VGA blinks the cursor every 16 frames and blinking characters every 32,
// each visible for the first half of its period.
constexpr std::int64_t kCursorBlinkFrames = 16;
constexpr std::int64_t kCharBlinkFrames = 32;

// The 16 text colours of the CGA/EGA palette the VGA BIOS loads; brown is the
// one that is not a plain mix of the 0xAA and 0x55 levels.
constexpr std::array<std::uint32_t, 16> kTextColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A 6-bit DAC level v shows as round(v * 255 / 63): 0 stays black, 63 is full
// 255, and every level in between is the nearest 8-bit value.
constexpr std::array<std::uint32_t, 64> make_dac_levels() {
  std::array<std::uint32_t, 64> levels{};
  for (std::uint32_t v = 0; v < 64; ++v) levels[v] = (v * 255 + 31) / 63;
  return levels;
}
constexpr std::array<std::uint32_t, 64> kDacLevels = make_dac_levels();
static_assert(kDacLevels[0] == 0 && kDacLevels[63] == 255);

void resize(Picture& picture, int width, int height) {
  if (picture.width != width || picture.height != height) picture.cells.clear();
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

// The colour table as pixels.
std::array<std::uint32_t, 256> dac_colours() {
  const std::array<std::uint8_t, 768>& table = dac();
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // The DAC keeps 6 bits; masking again keeps the level table in range.
    colours[i] = kDacLevels[table[3 * i] & 0x3F] << 16 | kDacLevels[table[3 * i + 1] & 0x3F] << 8 |
                 kDacLevels[table[3 * i + 2] & 0x3F];
  }
  return colours;
}

void render_graphics(Picture& picture) {
  picture.cells.clear();  // the text screen's cells are gone from these pixels
  resize(picture, kScreenWidth, kScreenHeight);
  const std::array<std::uint32_t, 256> colours = dac_colours();
  const std::uint8_t* screen = video_memory();
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = colours[screen[i]];
}

// Characters 0xC0 to 0xDF are the line-drawing ones whose 9th dot repeats the
// 8th, so that horizontal lines join across the boxes.
bool repeats_ninth_column(std::uint8_t ch) { return ch >= 0xC0 && ch <= 0xDF; }

// Draws the cells that changed; returns the rows of pixels drawn.
PictureRows render_text(Picture& picture) {
  resize(picture, kTextWidth, kTextHeight);
  PictureRows rows{kTextHeight, 0};
  const std::int64_t frame = frame_at(now());
  const bool chars_on = frame % kCharBlinkFrames < kCharBlinkFrames / 2;
  const bool cursor_on = frame % kCursorBlinkFrames < kCursorBlinkFrames / 2;
  const int cursor_row_at = cursor_row();
  const int cursor_column_at = cursor_column();

  const std::uint8_t* cells = text_memory();
  if (picture.cells.size() != static_cast<std::size_t>(kTextColumns * kTextRows)) {
    picture.cells.assign(static_cast<std::size_t>(kTextColumns * kTextRows), ~std::uint32_t{0});
  }
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const std::uint8_t ch = cells[(row * kTextColumns + column) * 2];
      const std::uint8_t attribute = cells[(row * kTextColumns + column) * 2 + 1];
      const std::uint32_t foreground = kTextColours[attribute & 0x0F];
      // Bit 7 is blink, not bright background: the BIOS leaves blinking on.
      const std::uint32_t background = kTextColours[(attribute >> 4) & 0x07];
      const bool hidden = (attribute & 0x80) != 0 && !chars_on;
      const bool has_cursor = cursor_on && row == cursor_row_at && column == cursor_column_at;
      // Everything the cell's nine by sixteen dots depend on.
      const std::uint32_t key = ch | std::uint32_t{attribute} << 8 | std::uint32_t{hidden} << 16 |
                                std::uint32_t{has_cursor} << 17;
      std::uint32_t& drawn = picture.cells[static_cast<std::size_t>(row * kTextColumns + column)];
      if (drawn == key) continue;
      drawn = key;
      rows.first = std::min(rows.first, row * kGlyphHeight);
      rows.last = (row + 1) * kGlyphHeight;
      const std::uint8_t* glyph = &kFont8x16[static_cast<std::size_t>(ch) * kGlyphHeight];

      for (int y = 0; y < kGlyphHeight; ++y) {
        std::uint32_t* out = &picture.pixels[static_cast<std::size_t>((row * kGlyphHeight + y) * kTextWidth +
                                                                      column * kCellWidth)];
        if (has_cursor && y >= kCursorFirstRow && y <= kCursorLastRow) {
          // The cursor covers the whole box, 9th dot included.
          for (int x = 0; x < kCellWidth; ++x) out[x] = foreground;
          continue;
        }
        const std::uint8_t bits = hidden ? 0 : glyph[y];
        for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? foreground : background;
        out[8] = (repeats_ninth_column(ch) && (bits & 0x01)) ? foreground : background;
      }
    }
  }
  return rows.empty() ? PictureRows{} : rows;
}

}  // namespace

namespace {

// The display's inputs in their order: a few small values, then up to two
// runs of adapter memory, read where they lie.
struct InputParts {
  std::array<std::uint8_t, 5> head{};
  std::size_t head_size = 0;
  std::span<const std::uint8_t> first, second;
  std::size_t size() const { return head_size + first.size() + second.size(); }
};

InputParts input_parts(Nanos t) {
  InputParts parts;
  const std::uint8_t mode = bios_video_mode();
  parts.head[parts.head_size++] = mode;
  if (mode == 0x13) {
    parts.first = {video_memory(), static_cast<std::size_t>(kScreenWidth * kScreenHeight)};
    parts.second = dac();
  } else if (mode == 0x03) {
    const std::int64_t frame = frame_at(t);
    parts.head[parts.head_size++] = frame % kCharBlinkFrames < kCharBlinkFrames / 2;
    parts.head[parts.head_size++] = frame % kCursorBlinkFrames < kCursorBlinkFrames / 2;
    parts.head[parts.head_size++] = cursor_row();
    parts.head[parts.head_size++] = cursor_column();
    parts.first = {text_memory(), static_cast<std::size_t>(kTextColumns * kTextRows * 2)};
  }
  return parts;
}

}  // namespace

void display_inputs(std::vector<std::uint8_t>& inputs) {
  const InputParts parts = input_parts(now());
  inputs.assign(parts.head.begin(), parts.head.begin() + static_cast<std::ptrdiff_t>(parts.head_size));
  inputs.insert(inputs.end(), parts.first.begin(), parts.first.end());
  inputs.insert(inputs.end(), parts.second.begin(), parts.second.end());
}

bool display_shows(const std::vector<std::uint8_t>& inputs, Nanos t) {
  const InputParts parts = input_parts(t);
  if (inputs.size() != parts.size()) return false;
  const std::uint8_t* at = inputs.data();
  if (!std::equal(parts.head.begin(), parts.head.begin() + static_cast<std::ptrdiff_t>(parts.head_size), at)) {
    return false;
  }
  at += parts.head_size;
  if (!std::equal(parts.first.begin(), parts.first.end(), at)) return false;
  at += parts.first.size();
  return std::equal(parts.second.begin(), parts.second.end(), at);
}

namespace {

// Mode 13h, row by row against the screen memory the picture was drawn
// from: a row that differs is taken into the account and drawn, one that
// does not is left, unless the colours changed under all of them.
PictureRows update_graphics(Picture& picture, std::vector<std::uint8_t>& kept, const InputParts& parts) {
  const std::size_t screen_bytes = parts.first.size();
  const bool known = kept.size() == parts.size() && kept[0] == parts.head[0] && picture.cells.empty() &&
                     picture.width == kScreenWidth && picture.height == kScreenHeight;
  if (!known) {
    resize(picture, kScreenWidth, kScreenHeight);
    picture.cells.clear();
    kept.assign(parts.size(), 0);
    kept[0] = parts.head[0];
  }
  std::uint8_t* const kept_screen = kept.data() + parts.head_size;
  std::uint8_t* const kept_dac = kept_screen + screen_bytes;
  const bool every_row = !known || std::memcmp(kept_dac, parts.second.data(), parts.second.size()) != 0;
  if (every_row) std::memcpy(kept_dac, parts.second.data(), parts.second.size());
  std::array<std::uint32_t, 256> colours{};
  PictureRows rows{kScreenHeight, 0};
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint8_t* const screen = parts.first.data() + at;
    if (std::memcmp(screen, kept_screen + at, kScreenWidth) != 0) {
      std::memcpy(kept_screen + at, screen, kScreenWidth);
    } else if (!every_row) {
      continue;
    }
    if (rows.empty()) colours = dac_colours();
    std::uint32_t* const out = picture.pixels.data() + at;
    for (int x = 0; x < kScreenWidth; ++x) out[x] = colours[screen[x]];
    rows.first = std::min(rows.first, y);
    rows.last = y + 1;
  }
  return rows.empty() ? PictureRows{} : rows;
}

}  // namespace

PictureRows update_display(Picture& picture, std::vector<std::uint8_t>& kept) {
  const InputParts parts = input_parts(now());
  const std::uint8_t mode = parts.head[0];
  if (mode == 0x13) return update_graphics(picture, kept, parts);
  if (mode == 0x03) {
    // The cells keep their own account (render_text); the inputs are kept
    // for display_shows.
    const PictureRows rows = render_text(picture);
    kept.assign(parts.head.begin(), parts.head.begin() + static_cast<std::ptrdiff_t>(parts.head_size));
    kept.insert(kept.end(), parts.first.begin(), parts.first.end());
    return rows;
  }
  // A mode this adapter does not show: dark, drawn once.
  if (kept.size() == 1 && kept[0] == mode && picture.cells.empty() && picture.width == kScreenWidth &&
      picture.height == kScreenHeight) {
    return {};
  }
  render_display(picture);
  kept.assign(1, mode);
  return PictureRows{0, kScreenHeight};
}

Nanos display_next_change(Nanos t) {
  if (bios_video_mode() != 0x03) return kNever;
  // Both blink phases turn at multiples of half the cursor's period.
  constexpr std::int64_t kTurn = kCursorBlinkFrames / 2;
  static_assert(kCharBlinkFrames % kCursorBlinkFrames == 0);
  return frame_start((frame_at(t) / kTurn + 1) * kTurn);
}

void render_display(Picture& picture) {
  switch (bios_video_mode()) {
    case 0x13: render_graphics(picture); break;
    case 0x03: render_text(picture); break;
    default:
      // A mode this adapter does not show: the monitor stays dark.
      resize(picture, kScreenWidth, kScreenHeight);
      picture.cells.clear();
      std::fill(picture.pixels.begin(), picture.pixels.end(), 0u);
      break;
  }
}

}  // namespace pc
