#include "capture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "audio.h"
#include "capture_file.h"
#include "display.h"
#include "speaker.h"
#include "trace.h"
#include "vga.h"

namespace pc {
namespace {

// Pictures waiting for the writer before the machine waits for it (720 x 400
// at most: about 1 MiB each), and speaker changes likewise.
constexpr std::size_t kQueuedPictures = 32;
constexpr std::size_t kQueuedChanges = 1 << 16;
// While the picture stands and the speaker keeps its pitch, the sound is
// still written on this often, so that it stays interleaved with the frames.
constexpr Nanos kSoundEvery = 250 * kMillisecond;

struct Item {
  enum class Kind { Picture, Pitch, Time, End };
  Kind kind = Kind::Time;
  Nanos at = 0;             // the machine moment it stands for
  std::int64_t index = 0;   // a picture's frame, or the end's, from the file's start
  double hz = 0;            // a pitch
  CapturePicture picture;
};

// The thread that feeds the file: it renders the sound from the speaker's
// changes (as the WAV file does, on the file's own rate) up to each item's
// moment, and hands on the pictures.
class Writer {
 public:
  Writer(std::unique_ptr<CaptureFile> file, Nanos zero, double hz)
      : file_(std::move(file)), wave_(file_->sample_rate()), zero_(zero) {
    wave_.set_pitch(hz);
    thread_ = std::thread([this] { run(); });
  }
  ~Writer() { finish(Item{Item::Kind::End, zero_, 0, 0, {}}); }

  void push(Item item) {
    {
      std::unique_lock lock(mutex_);
      const bool picture = item.kind == Item::Kind::Picture;
      room_.wait(lock, [&] {
        return picture ? pictures_ < kQueuedPictures : queue_.size() - pictures_ < kQueuedChanges;
      });
      if (picture) ++pictures_;
      queue_.push_back(std::move(item));
    }
    wake_.notify_one();
  }

  // The end pushed and everything written: true when the file is whole.
  bool finish(Item end) {
    if (!thread_.joinable()) return whole_;
    push(std::move(end));
    thread_.join();
    return whole_;
  }

  int error() const { return error_.load(std::memory_order_relaxed); }

 private:
  void run() {
    for (;;) {
      Item item;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        item = std::move(queue_.front());
        queue_.pop_front();
        if (item.kind == Item::Kind::Picture) --pictures_;
      }
      room_.notify_one();
      sound_until(item.at);
      switch (item.kind) {
        case Item::Kind::Pitch: wave_.set_pitch(item.hz); break;
        case Item::Kind::Picture: file_->add_picture(item.index, std::move(item.picture)); break;
        case Item::Kind::Time: break;
        case Item::Kind::End:
          whole_ = file_->finish(item.index);
          error_.store(whole_ ? 0 : (file_->error() != 0 ? file_->error() : EIO), std::memory_order_relaxed);
          return;
      }
      if (const int error = file_->error()) error_.store(error, std::memory_order_relaxed);
    }
  }

  // The samples due by machine moment t, counted as the WAV file counts them.
  void sound_until(Nanos t) {
    if (error() != 0) return;
    const std::int64_t target = (t - zero_) * file_->sample_rate() / kSecond;
    while (samples_ < target) {
      const int n = static_cast<int>(std::min<std::int64_t>(block_.size(), target - samples_));
      wave_.render(block_.data(), n);
      file_->add_samples({block_.data(), static_cast<std::size_t>(n)});
      samples_ += n;
    }
  }

  std::unique_ptr<CaptureFile> file_;
  SquareWave wave_;
  Nanos zero_;  // the machine moment the file starts at
  std::int64_t samples_ = 0;
  std::vector<std::int16_t> block_ = std::vector<std::int16_t>(4096);
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;
  std::deque<Item> queue_;
  std::size_t pictures_ = 0;
  std::atomic<int> error_{0};
  bool whole_ = false;
  std::thread thread_;  // last: started after the rest
};

// The machine's side, on its own thread.
struct Capture {
  std::unique_ptr<Writer> writer;
  std::string path;
  std::int64_t first_frame = 0;  // the file's frame 0
  std::int64_t looked_at = -1;   // the last frame looked at
  bool pictured = false;         // a picture has been sent
  std::vector<std::uint8_t> inputs;  // what it was made from
  Picture picture;                   // kept: the text screen redraws only the cells that changed
  Nanos sent_at = 0;                 // the last item's moment
};

Capture g_capture;

void send(Item item) {
  g_capture.sent_at = item.at;
  g_capture.writer->push(std::move(item));
}

void on_speaker(Nanos t, double hz) {
  if (g_capture.writer && g_capture.writer->error() == 0) send(Item{Item::Kind::Pitch, t, 0, hz, {}});
}

// The clock stands in `frame`: its picture is sent unless it is the last one.
void look(std::int64_t frame) {
  if (!g_capture.writer || frame <= g_capture.looked_at || g_capture.writer->error() != 0) return;
  g_capture.looked_at = frame;
  if (g_capture.pictured && display_shows(g_capture.inputs, now())) {
    if (now() - g_capture.sent_at >= kSoundEvery) send(Item{Item::Kind::Time, now(), 0, 0, {}});
    return;
  }
  display_inputs(g_capture.inputs);
  render_display(g_capture.picture);
  g_capture.pictured = true;
  send(Item{Item::Kind::Picture, frame_start(frame), frame - g_capture.first_frame, 0,
            CapturePicture{g_capture.picture.width, g_capture.picture.height, g_capture.picture.pixels}});
}

// Whether the frame starting at t would show the picture last sent.
bool shows_last(Nanos t) { return g_capture.pictured && display_shows(g_capture.inputs, t); }

class CapturingHost final : public Backend {
 public:
  explicit CapturingHost(std::unique_ptr<Backend> host) : host_(std::move(host)) {}

  Nanos present() override {
    const Nanos next = host_->present();
    if (!g_capture.writer) return next;
    look(frame_at(now()));
    return std::min(next, next_frame_start(now()));
  }

  void pump() override { host_->pump(); }

  // Nothing the program does reaches the picture while it waits, but a
  // frame may start meanwhile showing what the program left (or a blink
  // turned): the wait stops at each such frame for it to be looked at, and
  // goes on. The clock ends where it would have; no device is asked.
  Idle idle_until(Nanos target) override {
    Idle idle = Idle::Jumped;
    while (g_capture.writer) {
      Nanos at = next_frame_start(now());
      while (at < target && shows_last(at)) at = display_next_change(at);
      if (at >= target) break;
      const Idle step = host_->idle_until(at);
      if (step == Idle::Woken) return step;
      if (step == Idle::Slept) idle = step;
      look(frame_at(now()));
    }
    const Idle step = host_->idle_until(target);
    return step == Idle::Jumped ? idle : step;
  }

  Nanos next_event(Nanos now, Nanos devices) override { return host_->next_event(now, devices); }

 private:
  std::unique_ptr<Backend> host_;
};

void forget() {
  audio_listen(nullptr);
  g_capture = Capture{};
}

}  // namespace

CaptureStart capture_start(const std::string& path, bool running, std::string& error) {
  if (g_capture.writer) capture_stop();
  int file_error = 0;
  std::unique_ptr<CaptureFile> file = CaptureFile::open(path, error, file_error);
  if (!file) return file_error != 0 ? CaptureStart::NotWritten : CaptureStart::Refused;
  const Nanos from = running ? now() : 0;
  g_capture = Capture{};
  g_capture.path = path;
  g_capture.first_frame = frame_at(from);
  const Nanos zero = frame_start(g_capture.first_frame);
  g_capture.sent_at = zero;
  g_capture.writer = std::make_unique<Writer>(std::move(file), zero, running ? speaker_hz() : 0.0);
  audio_listen(on_speaker);
  if (running) look(g_capture.first_frame);
  return CaptureStart::Started;
}

bool capture_takes(const std::string& path, std::string& error) { return CaptureFile::takes(path, error); }

bool capture_running() { return g_capture.writer != nullptr; }

bool capture_stop() {
  if (!g_capture.writer) return true;
  const std::int64_t frame = frame_at(now());
  const std::int64_t end = (frame_start(frame) == now() ? frame : frame + 1) - g_capture.first_frame;
  const bool whole = g_capture.writer->finish(Item{Item::Kind::End, now(), end, 0, {}});
  if (!whole) say_lost("video", g_capture.path, g_capture.writer->error());
  forget();
  return whole;
}

bool capture_lost() {
  if (!g_capture.writer || g_capture.writer->error() == 0) return false;
  capture_stop();
  return true;
}

void capture_remove_unfinished() { CaptureFile::remove_unfinished(); }

std::unique_ptr<Backend> capture_host(std::unique_ptr<Backend> host) {
  return std::make_unique<CapturingHost>(std::move(host));
}

}  // namespace pc
