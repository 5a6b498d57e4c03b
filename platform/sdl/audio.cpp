// The host's audio device through SDL2: a callback thread that only reads
// the speaker's changes, handed over under a lock.
#include <SDL.h>

#include <algorithm>
#include <atomic>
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

struct Output {
  SDL_AudioDeviceID id = 0;
  std::mutex lock;
  std::deque<SpeakerChange> changes;             // guarded by lock
  SquareWave wave{kDeviceRate};                   // callback thread only
  Nanos cursor = -1;                              // callback thread only
  int volume = 100;                               // percent; set before the device starts
  std::atomic<bool> muted{false};
  bool held = false;                              // main thread only
};
Output g_device;
bool g_warned = false;

void device_callback(void*, Uint8* stream, int length) {
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  const int samples = length / 2;
  const Nanos start = clock_paced_now() - kDeviceDelay;
  // Keep the blocks contiguous; start over only when the clocks drift apart.
  if (g_device.cursor < 0 || std::llabs(g_device.cursor - start) > 4 * kDeviceDelay) g_device.cursor = start;
  const Nanos end = g_device.cursor + static_cast<Nanos>(samples) * kSecond / kDeviceRate;
  std::vector<SpeakerChange> due;
  {
    std::lock_guard<std::mutex> guard(g_device.lock);
    while (!g_device.changes.empty() && g_device.changes.front().at < end) {
      due.push_back(g_device.changes.front());
      g_device.changes.pop_front();
    }
  }
  g_device.cursor = render_changes(g_device.wave, kDeviceRate, g_device.cursor, due, out, samples);
  // The wave runs on through a mute, so that unmuting picks it up in phase.
  const int volume = g_device.muted.load(std::memory_order_relaxed) ? 0 : g_device.volume;
  if (volume == 100) return;
  for (int i = 0; i < samples; ++i) out[i] = static_cast<std::int16_t>(out[i] * volume / 100);
}

void warn_no_device(const std::string& why) {
  if (g_warned) return;
  g_warned = true;
  report("no audio device (" + why + "); the speaker stays silent");
}

}  // namespace

void device_speaker_changed(Nanos t, double hz) {
  if (!g_device.id) return;
  std::lock_guard<std::mutex> guard(g_device.lock);
  g_device.changes.push_back(SpeakerChange{t, hz});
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

void audio_device_hold(bool held) {
  if (!g_device.id || held == g_device.held) return;
  g_device.held = held;
  // A paused device would still wake two hundred times a second to play its
  // silence; holding its lock as well stops SDL's audio thread before the
  // callback, so a paused machine costs nothing, and from here until the
  // device goes on nothing but the main thread reads the clock.
  if (held) {
    SDL_PauseAudioDevice(g_device.id, 1);
    SDL_LockAudioDevice(g_device.id);
  } else {
    SDL_UnlockAudioDevice(g_device.id);
    SDL_PauseAudioDevice(g_device.id, 0);
  }
}

void audio_device_mute(bool muted) { g_device.muted.store(muted, std::memory_order_relaxed); }

void audio_close_device() {
  if (!g_device.id) return;
  audio_device_hold(false);  // closing waits for the audio thread, which the hold stops
  SDL_CloseAudioDevice(g_device.id);  // waits for the callback to finish
  g_device.id = 0;
  g_device.changes.clear();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace pc
