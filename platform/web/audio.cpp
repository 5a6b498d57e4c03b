// The browser's audio device: the speaker's changes rendered with the same
// band-limited square wave as the window's, a frame's worth at a time, and
// handed to Web Audio, which plays them a little behind the machine.
#include "platform/web/audio.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/audio.h"

namespace pc {
namespace {

constexpr int kRate = 48000;
// Rendered this far behind real time: while the speaker sounds the machine
// may stand up to a frame and a timer's lateness behind it (host.cpp), and
// every change must be known before its samples are made.
constexpr Nanos kDelay = 25 * kMillisecond;

struct Output {
  bool open = false;
  std::deque<SpeakerChange> changes;
  std::vector<SpeakerChange> due;  // the block's, kept to save allocations
  SquareWave wave{kRate};
  double hz = 0;  // the pitch the wave was last set to: 0 is silence
  Nanos cursor = -1;
};
Output g_device;

}  // namespace

void device_speaker_changed(Nanos t, double hz) {
  if (g_device.open) g_device.changes.push_back(SpeakerChange{t, hz});
}

bool audio_open_device() {
  g_device = Output{};
  g_device.open = true;
  return true;
}

void audio_close_device() { g_device = Output{}; }

int audio_device_rate() { return kRate; }

int audio_device_render(std::vector<std::int16_t>& out) {
  if (!g_device.open) return 0;
  // The machine's clock stands still through a wait; the sound goes on
  // with real time, as the pacing has it.
  const Nanos end = clock_paced_now() - kDelay;
  if (g_device.cursor < 0 || end - g_device.cursor > 20 * kDelay) g_device.cursor = end;  // a long stall: start over
  const auto samples = static_cast<int>((end - g_device.cursor) * kRate / kSecond);
  if (samples <= 0) return 0;
  out.resize(static_cast<std::size_t>(samples));
  const Nanos stop = g_device.cursor + static_cast<Nanos>(samples) * kSecond / kRate;
  g_device.due.clear();
  while (!g_device.changes.empty() && g_device.changes.front().at < stop) {
    g_device.due.push_back(g_device.changes.front());
    g_device.hz = g_device.changes.front().hz;
    g_device.changes.pop_front();
  }
  g_device.cursor = render_changes(g_device.wave, kRate, g_device.cursor, g_device.due, out.data(), samples);
  return samples;
}

bool web_audio_busy() { return g_device.open && (g_device.hz > 0 || !g_device.changes.empty()); }

}  // namespace pc
