// The video file: FFmpeg's muxer, the sound's encoder, and the video's
// encoders (capture_video) writing into it.
#include "capture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include "capture_av.h"
#include "capture_video.h"
#include "text_lines.h"

namespace pc {
namespace {

// The regular file being written, for a signal's handler; lock-free.
std::atomic<const char*> g_unfinished = nullptr;

// "this FFmpeg has no encoder for ..." the container's codecs need; empty
// when it has both.
std::string missing_encoders(const Container& container) {
  const Av& a = av();
  const bool video = a.avcodec_find_encoder_by_name(container.video) != nullptr;
  const bool audio = a.avcodec_find_encoder_by_name(container.audio) != nullptr;
  if (video && audio) return {};
  std::string missing;
  if (!video) missing = std::string(container.video_codec) + " (" + container.video + ")";
  if (!audio) {
    missing += (missing.empty() ? "" : " and ") + std::string(container.audio_codec) + " (" + container.audio + ")";
  }
  return "this FFmpeg has no encoder for " + missing;
}

// ---- the file ----

class AvFile final : public CaptureFile {
 public:
  ~AvFile() override;
  bool start(const std::string& path, const Container& container, std::string& error);

  int sample_rate() const override { return audio_ ? audio_->sample_rate : 0; }
  void add_samples(std::span<const std::int16_t> samples) override;
  void add_picture(std::int64_t index, CapturePicture picture) override;
  bool finish(std::int64_t end) override;
  int error() const override { return error_; }

 private:
  void fail(int av_error) {
    if (error_ == 0) error_ = errno_of(av_error);
  }
  bool open_audio(const AVCodec* codec, bool global_header);
  void encode_audio(const std::int16_t* from, std::size_t count);
  void write(AVPacket* packet, AVStream* stream, AVCodecContext* context);
  void write_all(Packets& packets, AVStream* stream, AVCodecContext* context);
  void close(bool whole);

  std::string path_;
  bool regular_ = false;  // a file of ours to remove when it is not whole, not a device
  AVFormatContext* format_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVFrame* audio_frame_ = nullptr;
  std::vector<std::int16_t> pending_;  // samples not yet a whole frame of the codec
  std::int64_t samples_sent_ = 0;
  bool shift_sound_ = false;  // see write
  bool closed_ = false;
  int error_ = 0;

  std::unique_ptr<VideoEncoders> video_;
  CapturePicture last_;  // the picture last given, for the file's last frame
  std::int64_t last_index_ = -1;
};

AvFile::~AvFile() {
  if (video_) video_->stop();
  if (!closed_) close(false);
}

bool AvFile::start(const std::string& path, const Container& container, std::string& error) {
  const Av& a = av();
  path_ = path;
  const auto refuse = [&](const std::string& why) {
    error = "cannot capture to " + shown_name(path) + ": " + why;
    return false;
  };
  const AVCodec* video = a.avcodec_find_encoder_by_name(container.video);
  const AVCodec* audio = a.avcodec_find_encoder_by_name(container.audio);  // both there: see takes
  if (a.avformat_alloc_output_context2(&format_, nullptr, container.muxer, path.c_str()) < 0 || !format_) {
    return refuse(std::string("this FFmpeg cannot write ") + container.muxer);
  }
  const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  // The sound's encoder delay (Opus, AAC) is the container's to hide (see
  // write); the pictures are not moved later to make room for it.
  format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;

  // Frames are shared out to as many encoders as there are cores to spare,
  // where each frame stands alone; the machine itself keeps one. FFV1 takes
  // some 6 ms a frame here: it is what a capture's speed comes down to.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned count = std::string(container.video) == "ffv1" ? std::clamp(cores - 1, 1u, 16u) : 1u;
  video_ = std::make_unique<VideoEncoders>();
  const auto write_video = [this](Packets& packets) { write_all(packets, video_stream_, video_->context()); };
  if (const int opened = video_->open(video, global_header, count, write_video); opened < 0) {
    return refuse(std::string("the ") + container.video_codec + " encoder does not start (" + av_message(opened) +
                  ")");
  }
  if (!open_audio(audio, global_header)) {
    return refuse(std::string("the ") + container.audio_codec + " encoder does not start");
  }

  video_stream_ = a.avformat_new_stream(format_, nullptr);
  audio_stream_ = a.avformat_new_stream(format_, nullptr);
  if (!video_stream_ || !audio_stream_) return refuse("out of memory");
  const AVCodecContext* video_context = video_->context();
  a.avcodec_parameters_from_context(video_stream_->codecpar, video_context);
  video_stream_->time_base = video_context->time_base;
  video_stream_->avg_frame_rate = kFrameRate;
  video_stream_->sample_aspect_ratio = kPixelAspect;
  a.avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
  audio_stream_->time_base = audio_->time_base;
  shift_sound_ = std::string(container.muxer) != "mp4";

  if (!(format_->oformat->flags & AVFMT_NOFILE)) {
    // Named to FFmpeg as a file: a name of the user's is never read as
    // one of its addresses ("pipe:1.mkv", "file:x.mkv", "12:30.mkv").
    const std::string file_url = "file:" + path;
    if (const int opened = a.avio_open(&format_->pb, file_url.c_str(), AVIO_FLAG_WRITE); opened < 0) {
      error_ = errno_of(opened);
      error = "cannot write the video " + shown_name(path) + " (" + av_message(opened) + ")";
      return false;
    }
  }
  struct stat file {};
  regular_ = ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
  // The file itself is what goes when it is not whole: never the user's
  // link to it.
  if (regular_) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      path_ = real;
      std::free(real);
    }
    g_unfinished = path_.c_str();
  }
  if (const int written = a.avformat_write_header(format_, nullptr); written < 0) {
    fail(written);
    error = "cannot write the video " + shown_name(path) + " (" + av_message(written) + ")";
    return false;
  }
  return true;
}

bool AvFile::open_audio(const AVCodec* codec, bool global_header) {
  const Av& a = av();
  audio_ = a.avcodec_alloc_context3(codec);
  audio_frame_ = a.av_frame_alloc();
  if (!audio_ || !audio_frame_) return false;
  // The speaker's own rate where the codec takes it.
  int rate = 44100;
  if (codec->supported_samplerates) {
    rate = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r) {
      if (*r == 44100 || (*r == 48000 && rate != 44100)) rate = *r;
    }
  }
  AVSampleFormat format = AV_SAMPLE_FMT_S16;
  if (codec->sample_fmts) {
    format = codec->sample_fmts[0];
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == AV_SAMPLE_FMT_S16) format = *f;
    }
  }
  if (format != AV_SAMPLE_FMT_S16 && format != AV_SAMPLE_FMT_FLTP && format != AV_SAMPLE_FMT_FLT) return false;
  audio_->sample_fmt = format;
  audio_->sample_rate = rate;
  audio_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  audio_->time_base = AVRational{1, rate};
  if (format != AV_SAMPLE_FMT_S16) audio_->bit_rate = 128000;
  if (std::string(codec->name) == "libopus") audio_->bit_rate = 96000;
  if (global_header) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (a.avcodec_open2(audio_, codec, nullptr) < 0) return false;
  return true;
}

void AvFile::add_samples(std::span<const std::int16_t> samples) {
  if (error_ != 0) return;
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  // Pictures still on their way are written before sound a second later than
  // them: the muxer puts packets in time order, and would stop waiting for
  // them after ten seconds of a still picture.
  const std::int64_t sound_at = (samples_sent_ + static_cast<std::int64_t>(pending_.size())) * kFrameTicksDen /
                                (std::int64_t{audio_->sample_rate} * kFrameTicksNum);
  video_->write_before(sound_at - kFramesASecond);
  const auto size = static_cast<std::size_t>(audio_->frame_size > 0 ? audio_->frame_size : 4096);
  std::size_t used = 0;
  for (; error_ == 0 && pending_.size() - used >= size; used += size) encode_audio(pending_.data() + used, size);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

// One frame of the codec.
void AvFile::encode_audio(const std::int16_t* from, std::size_t count) {
  const auto samples = static_cast<int>(count);
  const Av& a = av();
  audio_frame_->nb_samples = samples;
  audio_frame_->format = audio_->sample_fmt;
  audio_frame_->sample_rate = audio_->sample_rate;
  audio_frame_->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  if (const int got = a.av_frame_get_buffer(audio_frame_, 0); got < 0) return fail(got);
  if (audio_->sample_fmt == AV_SAMPLE_FMT_S16) {
    std::copy_n(from, count, reinterpret_cast<std::int16_t*>(audio_frame_->data[0]));
  } else {
    auto* out = reinterpret_cast<float*>(audio_frame_->data[0]);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(from[i]) / 32768.0f;
  }
  audio_frame_->pts = samples_sent_;
  samples_sent_ += samples;
  const int sent = a.avcodec_send_frame(audio_, audio_frame_);
  // The frame's buffer goes with it; the next one gets its own.
  a.av_frame_unref(audio_frame_);
  if (sent < 0) return fail(sent);
  Packets packets;
  receive_packets(audio_, packets);
  write_all(packets, audio_stream_, audio_);
}

void AvFile::write(AVPacket* packet, AVStream* stream, AVCodecContext* context) {
  const Av& a = av();
  if (error_ == 0) {
    if (stream == video_stream_ && packet->duration == 0) packet->duration = 1;
    // Matroska's blocks of Opus start at the encoder's delay, which the
    // file names (CodecDelay) for the player to drop: its first packet is
    // the block at 0, and the sound's first sample is the picture's moment.
    if (stream == audio_stream_ && shift_sound_) {
      packet->pts += context->initial_padding;
      packet->dts += context->initial_padding;
    }
    a.av_packet_rescale_ts(packet, context->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (const int written = a.av_interleaved_write_frame(format_, packet); written < 0) fail(written);
  }
  a.av_packet_free(&packet);
}

void AvFile::write_all(Packets& packets, AVStream* stream, AVCodecContext* context) {
  if (packets.error < 0) fail(packets.error);
  for (AVPacket* packet : packets.packets) write(packet, stream, context);
  packets.packets.clear();
}

void AvFile::add_picture(std::int64_t index, CapturePicture picture) {
  if (error_ != 0 || index <= last_index_) return;
  last_index_ = index;
  last_ = picture;
  video_->submit(index, std::move(picture));
}

bool AvFile::finish(std::int64_t end) {
  const Av& a = av();
  if (closed_) return error_ == 0;
  if (error_ == 0) {
    // The last picture stands until the end: given once more as the last
    // frame, so that the stream's length is the run's.
    if (last_index_ >= 0 && end - 1 > last_index_) {
      const std::int64_t index = end - 1;
      last_index_ = index;
      video_->submit(index, last_);
    }
    video_->flush();
    // The sound's last frame may be short where the codec allows it; else
    // it is filled with silence.
    if (!pending_.empty() && error_ == 0) {
      const int size = audio_->frame_size > 0 ? audio_->frame_size : static_cast<int>(pending_.size());
      const bool short_ok = (audio_->codec->capabilities &
                             (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) != 0;
      if (!short_ok) pending_.resize(static_cast<std::size_t>(size), 0);
      encode_audio(pending_.data(), pending_.size());
      pending_.clear();
    }
    if (error_ == 0) {
      Packets packets;
      if (const int sent = a.avcodec_send_frame(audio_, nullptr); sent < 0) fail(sent);
      receive_packets(audio_, packets);
      write_all(packets, audio_stream_, audio_);
    }
  }
  video_->stop();
  if (error_ == 0) {
    if (const int trailer = a.av_write_trailer(format_); trailer < 0) fail(trailer);
  }
  close(error_ == 0);
  return error_ == 0;
}

// Closes the file; one not written in full goes, so that nothing half
// written is left to pass for a whole one.
void AvFile::close(bool whole) {
  const Av& a = av();
  closed_ = true;
  if (format_ && format_->pb) {
    if (format_->pb->error < 0) fail(format_->pb->error);
    if (const int closed = a.avio_closep(&format_->pb); closed < 0) fail(closed);
    if (error_ != 0) whole = false;
  }
  g_unfinished = nullptr;
  if (!whole && regular_) ::unlink(path_.c_str());
  if (video_) video_->stop();
  if (audio_frame_) a.av_frame_free(&audio_frame_);
  if (audio_) a.avcodec_free_context(&audio_);
  if (format_) a.avformat_free_context(format_);
  format_ = nullptr;
}

}  // namespace

void CaptureFile::remove_unfinished() {
  if (const char* path = g_unfinished.load()) ::unlink(path);
}

bool CaptureFile::takes(const std::string& path, std::string& error) {
  const Container* container = container_of(path);
  if (!container) {
    error = "cannot capture to " + shown_name(path) + ": the name must end in .mkv (lossless), .webm or .mp4";
    return false;
  }
  if (const Av& a = av(); !a.missing.empty()) {
    error = "cannot capture to " + shown_name(path) + ": FFmpeg's libraries cannot be loaded (" + a.missing + ")";
    return false;
  }
  if (const std::string missing = missing_encoders(*container); !missing.empty()) {
    error = "cannot capture to " + shown_name(path) + ": " + missing;
    return false;
  }
  return true;
}

std::unique_ptr<CaptureFile> CaptureFile::open(const std::string& path, std::string& error, int& file_error) {
  file_error = 0;
  if (!takes(path, error)) return nullptr;
  const Container* container = container_of(path);
  auto file = std::make_unique<AvFile>();
  if (!file->start(path, *container, error)) {
    file_error = file->error();
    return nullptr;
  }
  return file;
}

}  // namespace pc
