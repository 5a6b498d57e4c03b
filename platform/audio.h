// What the speaker sounds like: a square wave rendered for the host's audio
// device and, when asked for, into a WAV file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clock.h"

namespace pc {

// One period of the speaker's square wave, averaged over each sample so that
// high pitches do not alias into noise.
class SquareWave {
 public:
  explicit SquareWave(int sample_rate) : rate_(sample_rate) {}
  void set_pitch(double hz) { hz_ = hz; }
  void render(std::int16_t* out, int samples);

 private:
  int rate_;
  double hz_ = 0;
  double phase_ = 0;  // in cycles, 0 to 1
};

// The speaker changed at machine time t (hz 0: silent).
void audio_speaker_changed(Nanos t, double hz);
// One more who hears every change as the WAV file does (the capture); null
// for none.
void audio_listen(void (*listener)(Nanos t, double hz));

// A change as a host's device queues it, to render it a little later.
struct SpeakerChange {
  Nanos at;
  double hz;
};
// A device's block: `samples` at `rate` from machine time `start`, each
// change (in time order, none after the block) taking effect at its own
// sample. Returns the block's end, where the next one starts.
Nanos render_changes(SquareWave& wave, int rate, Nanos start, std::span<const SpeakerChange> changes,
                     std::int16_t* out, int samples);

// ZINDREL_WAV: the speaker's output as 16-bit mono. After a write fails the
// file is closed at once and audio_wav_error gives the error (else 0).
// Closing is true when the file was written in full, and forgets the error.
// The file is never grown past the format's 4 GiB (EFBIG then), and a pipe
// gets a streaming header that claims the most there can be.
bool audio_open_wav(const std::string& path);
bool audio_close_wav();
int audio_wav_error();
// True while the sound goes to a pipe, where it cannot begin again.
bool audio_wav_on_pipe();
// The sound is written as machine time passes, silence too, at the
// program's contacts: never at a moment of its own, which would end a wait
// there and so change the run.
void audio_wav_flush();

// The host's audio device (window only); false, after one warning on
// standard error, when there is none. Each host build has its own device
// (sdl/audio.cpp, web/audio.cpp), which hears every change of the speaker.
bool audio_open_device();
void audio_close_device();
void device_speaker_changed(Nanos t, double hz);
// The window's hold on its device: held, it plays silence and its callback
// stops reading the clock (the machine is paused); muted, it plays silence
// while the speaker goes on. Neither touches the WAV file.
void audio_device_hold(bool held);
void audio_device_mute(bool muted);
// The browser's device is pulled: the samples due since the last call, at
// audio_device_rate(); 0 when there are none.
int audio_device_render(std::vector<std::int16_t>& out);
int audio_device_rate();

}  // namespace pc
