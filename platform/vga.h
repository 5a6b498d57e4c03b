// The VGA adapter: screen memory (mode 13h at A000:0000, text cells at
// B800:0000), the colour table (DAC, ports 0x3C8/0x3C9) and input status
// register 1 (port 0x3DA) with its vertical retrace bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "clock.h"

namespace pc {

// Mode 13h timing (docs/hardware.md): 25.175 MHz dot clock, 800 dots a line,
// 449 lines a frame: 70.086 frames a second. Retrace starts at line 412 and
// lasts 2 lines.
constexpr double kDotClockHz = 25'175'000.0;
constexpr int kDotsPerLine = 800;
constexpr int kLinesPerFrame = 449;
constexpr int kRetraceStartLine = 412;
constexpr int kRetraceLines = 2;

// The frame and the retrace, in clock nanoseconds.
Nanos frame_start(std::int64_t frame);   // start of frame n (n >= 0)
std::int64_t frame_at(Nanos t);          // the frame that t lies in
Nanos retrace_start(std::int64_t frame);
Nanos retrace_end(std::int64_t frame);
bool in_retrace(Nanos t);
Nanos next_retrace_change(Nanos t);       // next moment the retrace bit flips
Nanos next_frame_start(Nanos t);         // the start of the frame after t's

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// A000:0000, the whole 64 KiB segment; mode 13h shows its first 64000 bytes.
std::uint8_t* video_memory();
// B800:0000, 80 x 25 cells of character and attribute.
std::uint8_t* text_memory();

// The colour table: 256 entries of red, green, blue, 6 bits each.
const std::array<std::uint8_t, 768>& dac();
void dac_write_index(std::uint8_t index);  // port 0x3C8
void dac_write_data(std::uint8_t value);   // port 0x3C9
// A run of writes to port 0x3C9, as the same values one by one.
void dac_write_data_run(const std::uint8_t* values, std::size_t count);
std::uint8_t vga_input_status();           // port 0x3DA

// Counters of the colour table's use, for tests: whole-table loads are
// counted as index-0 writes followed by 768 data writes.
std::uint64_t dac_index_writes();
std::uint64_t dac_data_writes();

void vga_reset();

}  // namespace pc
