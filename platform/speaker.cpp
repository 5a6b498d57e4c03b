#include "speaker.h"

#include <cstdio>

#include "audio.h"
#include "machine.h"
#include "pit.h"

namespace pc {
namespace {

std::uint8_t g_port61 = 0;
double g_sounding_hz = 0;
bool g_dirty = false;

// Programming the speaker takes several port writes (gate, mode, two divisor
// bytes); what it sounds like is settled once the burst is over, so that a
// half-programmed state never reaches the trace or the audio.
void mark() { g_dirty = true; }

void update() {
  // Bit 0 gates channel 2, bit 1 connects its output: both make the tone.
  const double hz = (g_port61 & 3) == 3 ? kPitHz / pit_divisor2() : 0.0;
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

}  // namespace

std::uint8_t speaker_port_read() {
  // Bit 4 toggles with every memory refresh (15 us); programs time with it.
  const bool refresh = (now() / (15 * kMicrosecond)) & 1;
  return static_cast<std::uint8_t>((g_port61 & 0x0F) | (refresh ? 0x10 : 0));
}

void speaker_port_write(std::uint8_t value) {
  g_port61 = value;
  mark();
}

void speaker_settle() {
  if (!g_dirty) return;
  g_dirty = false;
  update();
}

double speaker_hz() { return g_sounding_hz; }

void speaker_reset() {
  g_port61 = 0;
  g_sounding_hz = 0;
  g_dirty = false;
  pit_set_channel2_listener(mark);
}

}  // namespace pc
