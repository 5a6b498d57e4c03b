#include "vga.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ports.h"
#include "timeline.h"

namespace pc {
namespace {

// One line is 800 dots of the 25.175 MHz dot clock, one frame 449 lines:
// 31.78 us a line, 14.268 ms a frame, 70.086 frames a second.
constexpr double kLineNanos = kDotsPerLine * 1e9 / kDotClockHz;
constexpr double kFrameNanos = kLineNanos * kLinesPerFrame;

std::array<std::uint8_t, 65536> g_video{};
std::array<std::uint8_t, kTextColumns * kTextRows * 2> g_text{};
std::array<std::uint8_t, 768> g_dac{};
std::uint8_t g_dac_index = 0;    // entry being written
std::uint8_t g_dac_component = 0;  // 0 red, 1 green, 2 blue
std::uint64_t g_index_writes = 0;
std::uint64_t g_data_writes = 0;

constexpr std::uint16_t kPortDacWriteIndex = 0x3C8;
constexpr std::uint16_t kPortDacData = 0x3C9;
constexpr std::uint16_t kPortInputStatus1 = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;  // bit 3 of input status register 1

std::uint8_t read_input_status(std::uint16_t) {
  // A wait ends at its moment exactly, in a window as headless, so a program
  // that polls never misses the 63.6 us pulse: it is reported as it stands.
  const std::uint8_t status = vga_input_status();
  // Only a wait for the retrace is worth skipping: the pulse itself is over
  // within some 64 reads, and quick reads inside it must all see it.
  if (status == 0) {
    spin(next_retrace_change(now()));
  } else {
    activity();
  }
  return status;
}

}  // namespace

Nanos frame_start(std::int64_t frame) { return std::llround(static_cast<double>(frame) * kFrameNanos); }

std::int64_t frame_at(Nanos t) {
  auto frame = static_cast<std::int64_t>(static_cast<double>(t) / kFrameNanos);
  // Rounding of the two conversions can disagree by one at a boundary.
  while (frame > 0 && frame_start(frame) > t) --frame;
  while (frame_start(frame + 1) <= t) ++frame;
  return frame;
}

Nanos retrace_start(std::int64_t frame) {
  return std::llround(static_cast<double>(frame) * kFrameNanos + kRetraceStartLine * kLineNanos);
}

Nanos retrace_end(std::int64_t frame) {
  return std::llround(static_cast<double>(frame) * kFrameNanos +
                      (kRetraceStartLine + kRetraceLines) * kLineNanos);
}

namespace {

// The frame a moment lies in, with its moments as whole nanoseconds, kept
// until the clock leaves it: a program polls the status register thousands
// of times a frame.
struct Frame {
  std::int64_t index = -1;
  Nanos start = 0, end = 0, retrace_start = 0, retrace_end = 0;
};
Frame g_frame;

const Frame& frame_of(Nanos t) {
  if (g_frame.index < 0 || t < g_frame.start || t >= g_frame.end) {
    const std::int64_t f = frame_at(t);
    g_frame = Frame{f, frame_start(f), frame_start(f + 1), retrace_start(f), retrace_end(f)};
  }
  return g_frame;
}

}  // namespace

bool in_retrace(Nanos t) {
  const Frame& frame = frame_of(t);
  return t >= frame.retrace_start && t < frame.retrace_end;
}

Nanos next_retrace_change(Nanos t) {
  const Frame& frame = frame_of(t);
  if (t < frame.retrace_start) return frame.retrace_start;
  if (t < frame.retrace_end) return frame.retrace_end;
  return retrace_start(frame.index + 1);
}

Nanos next_frame_start(Nanos t) { return frame_of(t).end; }

std::uint8_t* video_memory() { return g_video.data(); }
std::uint8_t* text_memory() { return g_text.data(); }
const std::array<std::uint8_t, 768>& dac() { return g_dac; }

void dac_write_index(std::uint8_t index) {
  g_dac_index = index;
  g_dac_component = 0;
  ++g_index_writes;
}

void dac_write_data(std::uint8_t value) {
  // The DAC keeps 6 bits of each component.
  g_dac[g_dac_index * 3u + g_dac_component] = value & 0x3F;
  ++g_data_writes;
  if (++g_dac_component == 3) {
    g_dac_component = 0;
    ++g_dac_index;  // wraps from 255 to 0 as the hardware does
  }
}

void dac_write_data_run(const std::uint8_t* values, std::size_t count) {
  // One place in the table for the index and the component; it wraps at the
  // end as the index does.
  std::size_t at = g_dac_index * 3u + g_dac_component;
  g_data_writes += count;
  while (count > 0) {
    const std::size_t n = std::min(count, g_dac.size() - at);
    std::memmove(&g_dac[at], values, n);
    values += n;
    count -= n;
    at = (at + n) % g_dac.size();
  }
  // The DAC keeps 6 bits of each component. The rest of the table has no
  // more already, and a loop over all of it the compiler makes wide.
  for (std::uint8_t& component : g_dac) component &= 0x3F;
  g_dac_index = static_cast<std::uint8_t>(at / 3);
  g_dac_component = static_cast<std::uint8_t>(at % 3);
}

std::uint8_t vga_input_status() { return in_retrace(now()) ? kVerticalRetrace : 0x00; }

std::uint64_t dac_index_writes() { return g_index_writes; }
std::uint64_t dac_data_writes() { return g_data_writes; }

void vga_reset() {
  g_video.fill(0);
  g_text.fill(0);
  g_dac.fill(0);
  g_dac_index = 0;
  g_dac_component = 0;
  g_index_writes = 0;
  g_data_writes = 0;
  install_port(kPortDacWriteIndex, nullptr, [](std::uint16_t, std::uint8_t value) { dac_write_index(value); });
  install_port(kPortDacData, nullptr, [](std::uint16_t, std::uint8_t value) { dac_write_data(value); });
  install_port_run(kPortDacData, [](std::uint16_t, const std::uint8_t* values, std::size_t count) {
    dac_write_data_run(values, count);
  });
  g_frame = Frame{};
  install_port(kPortInputStatus1, read_input_status, nullptr, PortUse::Polled);
}

}  // namespace pc
