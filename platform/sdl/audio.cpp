// The host's audio device through SDL2: a callback thread that only reads
// the speaker's changes, handed over under a lock. While nothing can be heard
// (the machine held still, the device muted, or the speaker silent a while
// with nothing queued) the callback sleeps until that changes: SDL's thread
// would otherwise wake two hundred times a second to play silence.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/report.h"
#include "platform/sdl/quiet_stderr.h"
#include "platform/sdl/loader.h"
#include "platform/settings.h"

namespace pc {
namespace {

constexpr int kDeviceRate = 48000;
constexpr int kDeviceBlock = 256;  // 5.3 ms at 48 kHz
// The device renders this far behind the machine so that every change it
// plays is already known: two blocks, about 11 ms, plus the device's buffer.
constexpr Nanos kDeviceDelay = 2 * kDeviceBlock * kSecond / kDeviceRate;
// The speaker silent this many blocks (about 0.26 s), the device sleeps: a
// tune's rests are shorter, so its notes keep one unbroken timeline, and the
// device's own buffer has long played out the silence before it.
constexpr int kQuietBlocks = 48;
// Asleep, the callback still gives SDL a block of silence this often: SDL
// closing the device from elsewhere (SDL_Quit) waits for the callback, and
// must never wait for ever.
constexpr auto kSleepAtMost = std::chrono::milliseconds(500);
// A device asleep through a long mute or a fast-forward keeps at most this
// many changes: older ones lie before where it starts again anyway.
constexpr std::size_t kMostQueued = 1 << 16;

struct Output {
  SDL_AudioDeviceID id = 0;
  std::mutex lock;
  std::condition_variable wake;       // the callback sleeps on it
  std::deque<SpeakerChange> changes;  // guarded by lock
  bool held = false;                  // guarded by lock
  bool muted = false;                 // guarded by lock
  bool closing = false;               // guarded by lock
  bool asleep = false;                // guarded by lock
  SquareWave wave{kDeviceRate};       // callback thread only, as are the rest
  Nanos cursor = -1;
  bool sounding = false;    // the wave's pitch, as last set, is not 0
  int quiet_blocks = 0;     // blocks in a row that ended with the speaker silent
  bool silent_out = true;   // the last block handed to SDL ended in silence
  bool start_over = false;  // on waking, take up the clock afresh
  int volume = 100;         // percent; set before the device starts

  // Nothing the device could play now would be heard (lock held).
  bool quiet() const {
    return !closing && (held || muted || (quiet_blocks >= kQuietBlocks && changes.empty()));
  }
};
Output g_device;
bool g_warned = false;

// Until the device can be heard again, or kSleepAtMost has passed: false
// then. A wave that was silent or muted meanwhile has nothing to carry on,
// and starts over where the clock stands; one only held goes on in phase
// where it stopped, the clock having left the hold out.
bool sleep_while_quiet(std::unique_lock<std::mutex>& guard) {
  Output& d = g_device;
  d.asleep = true;
  const auto until = std::chrono::steady_clock::now() + kSleepAtMost;
  bool woken = true;
  while (d.quiet() && woken) {
    d.start_over = d.start_over || d.muted || !d.sounding;
    woken = d.wake.wait_until(guard, until) == std::cv_status::no_timeout;
  }
  d.asleep = false;
  if (d.quiet()) return false;
  if (d.start_over) d.cursor = -1;
  d.start_over = false;
  return true;
}

void device_callback(void*, Uint8* stream, int length) {
  Output& d = g_device;
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const int samples = length / 2;
  std::vector<SpeakerChange> due;
  bool muted = false;
  {
    std::unique_lock<std::mutex> guard(d.lock);
    // Silence goes out once before the device sleeps, so that the device's
    // buffer, run dry, ends on it; the cursor stays where it was.
    if (d.quiet() && (!d.silent_out || !sleep_while_quiet(guard))) {
      std::fill(out, out + samples, std::int16_t{0});
      d.silent_out = true;
      return;
    }
    const Nanos start = clock_paced_now() - kDeviceDelay;
    // Keep the blocks contiguous; start over only when the clocks drift apart.
    if (d.cursor < 0 || std::llabs(d.cursor - start) > 4 * kDeviceDelay) d.cursor = start;
    const Nanos end = d.cursor + static_cast<Nanos>(samples) * kSecond / kDeviceRate;
    while (!d.changes.empty() && d.changes.front().at < end) {
      due.push_back(d.changes.front());
      d.changes.pop_front();
    }
    muted = d.muted;
  }
  d.cursor = render_changes(d.wave, kDeviceRate, d.cursor, due, out, samples);
  if (!due.empty()) d.sounding = due.back().hz > 0;
  d.quiet_blocks = d.sounding ? 0 : std::min(d.quiet_blocks + 1, kQuietBlocks);
  // The wave runs on through a mute, so that unmuting picks it up in phase.
  const int volume = muted ? 0 : d.volume;
  d.silent_out = volume == 0 || !d.sounding;
  if (volume == 100) return;
  for (int i = 0; i < samples; ++i) out[i] = static_cast<std::int16_t>(out[i] * volume / 100);
}

void warn_no_device(const std::string& why) {
  if (g_warned) return;
  g_warned = true;
  report("no audio device (" + why + "); the speaker stays silent");
}

// Changes one of the states the callback sleeps by, and wakes it should it
// now have something to play.
template <typename Change>
void change_state(Change change) {
  std::lock_guard<std::mutex> guard(g_device.lock);
  change(g_device);
  if (g_device.asleep && !g_device.quiet()) g_device.wake.notify_one();
}

}  // namespace

void device_speaker_changed(Nanos t, double hz) {
  if (!g_device.id) return;
  change_state([&](Output& d) {
    if (d.changes.size() >= kMostQueued) d.changes.pop_front();
    d.changes.push_back(SpeakerChange{t, hz});
  });
}

namespace {

// Opens the device with the libraries' own noise silenced; false with the
// reason when there is none.
bool open_device(std::string& why) {
  if (!sdl_library_loaded()) {
    why = "SDL2 cannot be loaded";
    return false;
  }
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kDeviceRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceBlock;
  want.callback = device_callback;
  SDL_AudioSpec have{};
  g_device.cursor = -1;
  g_device.sounding = false;
  g_device.quiet_blocks = 0;
  g_device.silent_out = true;
  g_device.start_over = false;
  g_device.volume = settings().volume;
  g_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device.id) {
    why = SDL_GetError();
    // Shutting audio down here would wait some 100 ms for SDL's hot-plug
    // thread, on the start-up path, before the first frame: it is left to
    // SDL_Quit as the program ends.
    return false;
  }
  return true;
}

}  // namespace

bool audio_open_device() {
  if (g_device.id) return true;
  std::string why;
  if (!open_device(why)) {
    warn_no_device(why);
    return false;
  }
  SDL_PauseAudioDevice(g_device.id, 0);
  return true;
}

// Held, the callback sleeps after one block of silence and reads nothing,
// the clock included, until the hold ends: a paused machine costs nothing.
void audio_device_hold(bool held) {
  change_state([&](Output& d) { d.held = held; });
}

void audio_device_mute(bool muted) {
  change_state([&](Output& d) { d.muted = muted; });
}

void audio_close_device() {
  if (!g_device.id) return;
  // Closing takes SDL's lock of the device, which a sleeping callback holds.
  change_state([](Output& d) { d.closing = true; });
  SDL_CloseAudioDevice(g_device.id);  // waits for the callback to finish
  g_device.id = 0;
  change_state([](Output& d) {
    d.changes.clear();
    d.closing = false;
  });
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace pc
