#include "speaker.h"

#include <cstdio>

#include "audio.h"
#include "pit.h"
#include "ports.h"
#include "timeline.h"
#include "trace.h"

namespace pc {
namespace {

// Port 61h, the keyboard controller's output port B as the speaker uses it.
struct PpiPortB {
  std::uint8_t value = 0;
  static constexpr std::uint8_t kTimer2Gate = 0x01;    // channel 2 counts
  static constexpr std::uint8_t kSpeakerData = 0x02;   // its output reaches the speaker
  static constexpr std::uint8_t kRefreshToggle = 0x10;  // flips with every memory refresh
  bool sounding() const { return (value & kTimer2Gate) && (value & kSpeakerData); }
};

constexpr std::uint16_t kPortB = 0x61;
// Bit 4 toggles with every memory refresh (15 us); programs time with it.
constexpr Nanos kRefreshPeriod = 15 * kMicrosecond;

PpiPortB g_port61;
double g_sounding_hz = 0;
bool g_dirty = false;

// Programming the speaker takes several port writes (gate, mode, two divisor
// bytes); what it sounds like is settled once the burst is over, so that a
// half-programmed state never reaches the trace or the audio.
void mark() {
  g_dirty = true;
  open_burst();
}

void update() {
  const double hz = g_port61.sounding() ? kPitHz / pit_divisor2() : 0.0;
  if (hz == g_sounding_hz) return;
  g_sounding_hz = hz;
  if (hz == 0) {
    trace("speaker", "off");
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", hz);
    trace("speaker", text);
  }
  audio_speaker_changed(now(), hz);
}

std::uint8_t read_port_b(std::uint16_t) {
  const bool refresh = (now() / kRefreshPeriod) & 1;
  return static_cast<std::uint8_t>((g_port61.value & 0x0F) | (refresh ? PpiPortB::kRefreshToggle : 0));
}

void write_port_b(std::uint16_t, std::uint8_t value) { speaker_port_write(value); }

}  // namespace

void speaker_port_write(std::uint8_t value) {
  g_port61.value = value;
  mark();
}

void speaker_settle() {
  if (!g_dirty) return;
  g_dirty = false;
  update();
}

double speaker_hz() { return g_sounding_hz; }

void speaker_reset() {
  g_port61 = PpiPortB{};
  g_sounding_hz = 0;
  g_dirty = false;
  pit_set_channel2_listener(mark);
  install_port(kPortB, read_port_b, write_port_b, PortUse::Burst);
  // Channel 2's divisor and the mode byte are written in the same burst.
  set_port_use(0x42, PortUse::Burst);
  set_port_use(0x43, PortUse::Burst);
  set_burst_settler(speaker_settle);
}

}  // namespace pc
