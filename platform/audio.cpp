#include "audio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace pc {
namespace {

// Loud enough to hear, far from clipping: the PC speaker was no hi-fi.
constexpr double kAmplitude = 9000.0;

// The integral of a unit square wave (+1 for the first half cycle, -1 for the
// second) from the start of a cycle to phase u.
double square_integral(double u) { return u < 0.5 ? u : 1.0 - u; }

}  // namespace

void SquareWave::render(std::int16_t* out, int samples) {
  if (hz_ <= 0) {
    std::fill(out, out + samples, std::int16_t{0});
    return;
  }
  const double step = hz_ / rate_;
  for (int i = 0; i < samples; ++i) {
    double value = 0;  // above the Nyquist limit nothing of it is heard
    if (step < 0.5) {
      // A whole cycle integrates to 0, so only the phases' fractions matter.
      const double to = phase_ + step;
      const double area = square_integral(to - std::floor(to)) - square_integral(phase_);
      value = area / step;
    }
    out[i] = static_cast<std::int16_t>(std::lround(value * kAmplitude));
    phase_ += step;
    phase_ -= std::floor(phase_);
  }
}

namespace {

// ---- the WAV file, rendered on the machine's own clock ----

constexpr int kWavRate = 44100;

// The format's sizes are 32-bit: the RIFF chunk holds 36 bytes of header and
// the samples, 2 bytes each.
constexpr std::int64_t kWavMaxSamples = (0xFFFFFFFFll - 36) / 2;
// Silence is written as time passes, not all at once at the next change.
constexpr Nanos kWavFlushInterval = kSecond;

struct Wav {
  std::FILE* file = nullptr;
  SquareWave wave{kWavRate};
  std::int64_t samples = 0;
  int error = 0;          // of a write that failed: the file is not whole
  bool seekable = true;   // a pipe takes a streaming header, never a second one
  Nanos flushed_at = 0;
};
Wav g_wav;

void put_u32(std::FILE* f, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put_u16(std::FILE* f, std::uint16_t v) {
  const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void write_wav_header(std::FILE* f, std::uint32_t data_bytes) {
  std::fwrite("RIFF", 1, 4, f);
  put_u32(f, 36 + data_bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put_u32(f, 16);
  put_u16(f, 1);  // PCM
  put_u16(f, 1);  // mono
  put_u32(f, kWavRate);
  put_u32(f, kWavRate * 2);
  put_u16(f, 2);
  put_u16(f, 16);
  std::fwrite("data", 1, 4, f);
  put_u32(f, data_bytes);
}

void give_up_wav(int error) {
  g_wav.error = error;
  std::fclose(g_wav.file);
  g_wav.file = nullptr;
}

void wav_render_until(Nanos t) {
  if (!g_wav.file) return;
  g_wav.flushed_at = t;
  std::int64_t target = t * kWavRate / kSecond;
  // Past the format's limit the file would lie about its length.
  const bool too_long = target > kWavMaxSamples;
  if (too_long) target = kWavMaxSamples;
  std::int16_t block[1024];
  while (g_wav.samples < target) {
    const int n = static_cast<int>(std::min<std::int64_t>(1024, target - g_wav.samples));
    g_wav.wave.render(block, n);
    unsigned char bytes[2 * 1024];
    for (int i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(block[i]);
      bytes[2 * i] = static_cast<unsigned char>(v);
      bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    const auto size = static_cast<std::size_t>(2 * n);
    if (std::fwrite(bytes, 1, size, g_wav.file) != size) {
      give_up_wav(errno != 0 ? errno : EIO);
      return;
    }
    g_wav.samples += n;
  }
  if (too_long) give_up_wav(EFBIG);
}

}  // namespace

Nanos render_changes(SquareWave& wave, int rate, Nanos start, std::span<const SpeakerChange> changes,
                     std::int16_t* out, int samples) {
  int done = 0;
  for (const SpeakerChange& change : changes) {
    const auto offset = static_cast<int>(std::clamp<Nanos>((change.at - start) * rate / kSecond, 0, samples));
    if (offset > done) {
      wave.render(out + done, offset - done);
      done = offset;
    }
    wave.set_pitch(change.hz);
  }
  wave.render(out + done, samples - done);
  return start + static_cast<Nanos>(samples) * kSecond / rate;
}

namespace {
void (*g_listener)(Nanos, double) = nullptr;
}  // namespace

void audio_listen(void (*listener)(Nanos t, double hz)) { g_listener = listener; }

void audio_speaker_changed(Nanos t, double hz) {
  if (g_wav.file) {
    wav_render_until(t);
    g_wav.wave.set_pitch(hz);
  }
  if (g_listener) g_listener(t, hz);
  device_speaker_changed(t, hz);
}

bool audio_open_wav(const std::string& path) {
  audio_close_wav();
  g_wav.file = std::fopen(path.c_str(), "wb");
  if (!g_wav.file) return false;
  g_wav.error = 0;
  g_wav.samples = 0;
  g_wav.flushed_at = 0;
  g_wav.wave = SquareWave(kWavRate);
  g_wav.seekable = ::lseek(::fileno(g_wav.file), 0, SEEK_CUR) >= 0;
  // Where the length cannot be written at the end, the header claims the
  // most there can be, as streaming tools write it.
  write_wav_header(g_wav.file, g_wav.seekable ? 0 : 0xFFFFFFFFu - 36);
  return true;
}

bool audio_wav_on_pipe() { return g_wav.file && !g_wav.seekable; }

void audio_wav_flush() {
  if (g_wav.file && now() >= g_wav.flushed_at + kWavFlushInterval) wav_render_until(now());
}

bool audio_close_wav() {
  bool whole = g_wav.error == 0;
  g_wav.error = 0;
  if (!g_wav.file) return whole;
  wav_render_until(now());
  if (!g_wav.file) return false;
  if (g_wav.seekable) {
    if (std::fseek(g_wav.file, 0, SEEK_SET) != 0) {
      give_up_wav(errno);
      return false;
    }
    write_wav_header(g_wav.file, static_cast<std::uint32_t>(g_wav.samples * 2));
  }
  whole = !std::ferror(g_wav.file);
  whole = std::fclose(g_wav.file) == 0 && whole;
  g_wav.file = nullptr;
  g_wav.error = 0;
  return whole;
}

int audio_wav_error() { return g_wav.error; }

}  // namespace pc
