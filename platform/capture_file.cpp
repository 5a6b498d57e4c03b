// FFmpeg is loaded when the first capture starts, not when a program does:
// libavcodec alone brings some ninety libraries with it, which a tool that
// never captures would load on every run (as libpng is spared, png.cpp).
#include "capture_file.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace pc {
namespace {

// ---- the libraries, each by the major version its headers are of ----

#define ZINDREL_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

#define ZINDREL_AV_FUNCTIONS(X)                                                                              \
  X(util, av_frame_alloc)                                                                                    \
  X(util, av_frame_free)                                                                                     \
  X(util, av_frame_unref)                                                                                    \
  X(util, av_frame_get_buffer)                                                                               \
  X(util, av_frame_make_writable)                                                                            \
  X(util, av_strerror)                                                                                       \
  X(util, av_dict_set)                                                                                       \
  X(util, av_dict_free)                                                                                      \
  X(util, av_log_set_level)                                                                                  \
  X(codec, avcodec_find_encoder_by_name)                                                                     \
  X(codec, avcodec_alloc_context3)                                                                           \
  X(codec, avcodec_open2)                                                                                    \
  X(codec, avcodec_free_context)                                                                             \
  X(codec, avcodec_parameters_from_context)                                                                  \
  X(codec, avcodec_send_frame)                                                                               \
  X(codec, avcodec_receive_packet)                                                                           \
  X(codec, av_packet_alloc)                                                                                  \
  X(codec, av_packet_free)                                                                                   \
  X(codec, av_packet_rescale_ts)                                                                             \
  X(format, avformat_alloc_output_context2)                                                                  \
  X(format, avformat_new_stream)                                                                             \
  X(format, avio_open)                                                                                       \
  X(format, avio_closep)                                                                                     \
  X(format, avformat_write_header)                                                                           \
  X(format, av_interleaved_write_frame)                                                                      \
  X(format, av_write_trailer)                                                                                \
  X(format, avformat_free_context)                                                                           \
  X(scale, sws_getContext)                                                                                   \
  X(scale, sws_scale)                                                                                        \
  X(scale, sws_freeContext)

struct Av {
#define ZINDREL_DECLARE(lib, name) decltype(&::name) name = nullptr;
  ZINDREL_AV_FUNCTIONS(ZINDREL_DECLARE)
#undef ZINDREL_DECLARE
  std::string missing;  // what could not be loaded; empty when all is there
};

const Av& av() {
  static const Av library = [] {
    Av av;
    struct {
      void *util, *scale, *codec, *format;
    } handles{};
    // Each after those it needs.
    const struct {
      void** handle;
      const char* name;
    } libraries[] = {
        {&handles.util, ZINDREL_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR)},
        {&handles.scale, ZINDREL_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)},
        {&handles.codec, ZINDREL_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)},
        {&handles.format, ZINDREL_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)},
    };
    for (const auto& lib : libraries) {
      *lib.handle = dlopen(lib.name, RTLD_NOW | RTLD_LOCAL);
      if (!*lib.handle) {
        av.missing = lib.name;
        return av;
      }
    }
#define ZINDREL_LOAD(lib, name)                                                  \
  av.name = reinterpret_cast<decltype(av.name)>(dlsym(handles.lib, #name));     \
  if (!av.name && av.missing.empty()) av.missing = #name;
    ZINDREL_AV_FUNCTIONS(ZINDREL_LOAD)
#undef ZINDREL_LOAD
    // Our own line says what went wrong; FFmpeg's would be a second one.
    if (av.missing.empty()) av.av_log_set_level(AV_LOG_QUIET);
    return av;
  }();
  return library;
}

std::string av_message(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av().av_strerror(error, text, sizeof text);
  return text;
}

// FFmpeg's errors are errno values where the system gave them.
int errno_of(int error) {
  const int code = AVUNERROR(error);
  return code > 0 && code < 4096 ? code : EIO;
}

// ---- what each name ending writes ----

struct Container {
  const char* ending;
  const char* muxer;
  const char* video;  // FFmpeg's encoder, and the codec as a message names it
  const char* video_codec;
  const char* audio;
  const char* audio_codec;
};

constexpr Container kContainers[] = {
    {".mkv", "matroska", "ffv1", "FFV1", "flac", "FLAC"},
    {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus"},
    {".mp4", "mp4", "libx264", "H.264", "aac", "AAC"},
};

const Container* container_of(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Container& container : kContainers) {
    const std::string ending = container.ending;
    if (lower.size() > ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
      return &container;
    }
  }
  return nullptr;
}

using Options = std::vector<std::pair<const char*, const char*>>;

// Each encoder as we use it. FFV1: every frame a key frame of its own, so
// that several encoders can share the frames out (see Video); the range
// coder, faster here than Rice and half the size. VP9 and H.264: no frames
// held back for look-ahead, so that a frame's packet comes out while the
// sound of its moment does (the muxer interleaves them as they come).
Options encoder_options(const std::string& encoder) {
  if (encoder == "ffv1") {
    return {{"level", "3"}, {"coder", "range_tab"}, {"context", "0"}, {"slicecrc", "1"},
            {"slices", "4"}, {"g", "1"}, {"threads", "1"}};
  }
  if (encoder == "libvpx-vp9") {
    return {{"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"}, {"crf", "14"},
            {"b", "0"},               {"lag-in-frames", "0"}, {"threads", "8"}, {"tile-columns", "2"}};
  }
  if (encoder == "libx264") return {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"crf", "14"}};
  return {};
}

// ---- the canvas ----

constexpr AVRational kFrameTicks{kFrameTicksNum, kFrameTicksDen};
constexpr AVRational kFrameRate{kFrameTicksDen, kFrameTicksNum};
// The graphics screen's pixel doubled is as wide as it is tall on the canvas
// and stands 5:6 on the monitor (320 x 200 filling 4:3).
constexpr AVRational kPixelAspect{5, 6};
constexpr std::int64_t kFramesASecond = 70;

}  // namespace

CanvasPlace canvas_place(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const int factor = std::min(kCaptureWidth / width, kCaptureHeight / height);
  if (factor < 1) return {};
  return {(kCaptureWidth - width * factor) / 2, (kCaptureHeight - height * factor) / 2, factor};
}

void lay_out(const CapturePicture& picture, std::uint32_t* canvas, std::ptrdiff_t stride) {
  const CanvasPlace place = canvas_place(picture.width, picture.height);
  const bool whole = picture.pixels.size() == static_cast<std::size_t>(picture.width) * picture.height;
  for (int y = 0; y < kCaptureHeight; ++y) {
    std::uint32_t* row = canvas + y * stride;
    const int source_y = place.factor > 0 ? (y - place.y) / place.factor : -1;
    if (!whole || place.factor == 0 || y < place.y || source_y >= picture.height) {
      std::fill(row, row + kCaptureWidth, 0u);
      continue;
    }
    std::fill(row, row + place.x, 0u);
    const std::uint32_t* from = picture.pixels.data() + static_cast<std::ptrdiff_t>(source_y) * picture.width;
    std::uint32_t* out = row + place.x;
    if (place.factor == 1) {
      std::copy(from, from + picture.width, out);
      out += picture.width;
    } else {
      for (int x = 0; x < picture.width; ++x) out = std::fill_n(out, place.factor, from[x]);
    }
    std::fill(out, row + kCaptureWidth, 0u);
  }
}

namespace {

// ---- one encoder of the video ----

struct Packets {
  std::vector<AVPacket*> packets;
  int error = 0;  // FFmpeg's
};

class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder() {
    const Av& a = av();
    if (sws_) a.sws_freeContext(sws_);
    if (frame_) a.av_frame_free(&frame_);
    if (context_) a.avcodec_free_context(&context_);
  }

  // 0, or FFmpeg's error.
  int open(const AVCodec* codec, bool global_header) {
    const Av& a = av();
    context_ = a.avcodec_alloc_context3(codec);
    frame_ = a.av_frame_alloc();
    if (!context_ || !frame_) return AVERROR(ENOMEM);
    const bool rgb = std::string(codec->name) == "ffv1";
    context_->width = kCaptureWidth;
    context_->height = kCaptureHeight;
    context_->time_base = kFrameTicks;
    context_->framerate = kFrameRate;
    context_->sample_aspect_ratio = kPixelAspect;
    context_->pix_fmt = rgb ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    if (!rgb) {
      // What swscale's conversion is, said to the player.
      context_->colorspace = AVCOL_SPC_SMPTE170M;
      context_->color_range = AVCOL_RANGE_MPEG;
      context_->color_primaries = AVCOL_PRI_BT709;
      context_->color_trc = AVCOL_TRC_IEC61966_2_1;
    }
    if (global_header) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    for (const auto& [name, value] : encoder_options(codec->name)) a.av_dict_set(&options, name, value, 0);
    const int opened = a.avcodec_open2(context_, codec, &options);
    a.av_dict_free(&options);
    if (opened < 0) return opened;
    frame_->format = context_->pix_fmt;
    frame_->width = kCaptureWidth;
    frame_->height = kCaptureHeight;
    if (const int error = a.av_frame_get_buffer(frame_, 0); error < 0) return error;
    if (!rgb) {
      canvas_.resize(static_cast<std::size_t>(kCaptureWidth) * kCaptureHeight);
      // Colour is halved each way by taking one pixel of each two by two:
      // the graphics screen's pixels, doubled, keep their own colours.
      sws_ = a.sws_getContext(kCaptureWidth, kCaptureHeight, AV_PIX_FMT_0RGB32, kCaptureWidth, kCaptureHeight,
                              AV_PIX_FMT_YUV420P, SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
      if (!sws_) return AVERROR(ENOMEM);
    }
    return 0;
  }

  AVCodecContext* context() const { return context_; }

  // The picture as frame `index`, and whatever packets are ready after it.
  Packets encode(std::int64_t index, const CapturePicture& picture) {
    const Av& a = av();
    Packets out;
    if ((out.error = a.av_frame_make_writable(frame_)) < 0) return out;
    if (sws_) {
      lay_out(picture, canvas_.data(), kCaptureWidth);
      const auto* source = reinterpret_cast<const std::uint8_t*>(canvas_.data());
      const int stride = kCaptureWidth * 4;
      a.sws_scale(sws_, &source, &stride, 0, kCaptureHeight, frame_->data, frame_->linesize);
    } else {
      lay_out(picture, reinterpret_cast<std::uint32_t*>(frame_->data[0]), frame_->linesize[0] / 4);
    }
    frame_->pts = index;
    if ((out.error = a.avcodec_send_frame(context_, frame_)) < 0) return out;
    receive(out);
    return out;
  }

  // The packets the encoder still holds.
  Packets flush() {
    Packets out;
    if ((out.error = av().avcodec_send_frame(context_, nullptr)) < 0) return out;
    receive(out);
    return out;
  }

 private:
  void receive(Packets& out) {
    const Av& a = av();
    for (;;) {
      AVPacket* packet = a.av_packet_alloc();
      if (!packet) {
        out.error = AVERROR(ENOMEM);
        return;
      }
      const int got = a.avcodec_receive_packet(context_, packet);
      if (got < 0) {
        a.av_packet_free(&packet);
        if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) out.error = got;
        return;
      }
      out.packets.push_back(packet);
    }
  }

  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<std::uint32_t> canvas_;  // before the conversion to YUV
};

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
  struct Job {
    std::uint64_t number;
    std::int64_t index;
    CapturePicture picture;
  };

  void fail(int av_error) {
    if (error_ == 0) error_ = errno_of(av_error);
  }
  bool open_audio(const AVCodec* codec, bool global_header);
  void encode_audio(const std::int16_t* from, std::size_t count);
  void write(AVPacket* packet, AVStream* stream, AVCodecContext* context);
  void write_all(Packets& packets, AVStream* stream, AVCodecContext* context);
  void submit(std::int64_t index, CapturePicture picture);
  bool collect(bool wait);
  void work(VideoEncoder& encoder);
  void stop_workers();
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

  // The video: one encoder, or (FFV1, every frame standing alone) several
  // on threads of their own, each taking the next frame; their packets are
  // written in the frames' order.
  std::vector<std::unique_ptr<VideoEncoder>> encoders_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Job> jobs_;
  std::map<std::uint64_t, Packets> results_;
  bool stopping_ = false;
  std::uint64_t submitted_ = 0;
  std::uint64_t collected_ = 0;
  std::deque<std::int64_t> in_flight_;  // the frames submitted and not yet written, in order
  CapturePicture last_;  // the picture last given, for the file's last frame
  std::int64_t last_index_ = -1;
};

AvFile::~AvFile() {
  stop_workers();
  if (!closed_) close(false);
}

bool AvFile::start(const std::string& path, const Container& container, std::string& error) {
  const Av& a = av();
  path_ = path;
  const auto refuse = [&](const std::string& why) {
    error = "cannot capture to " + path + ": " + why;
    return false;
  };
  const AVCodec* video = a.avcodec_find_encoder_by_name(container.video);
  const AVCodec* audio = a.avcodec_find_encoder_by_name(container.audio);
  if (!video || !audio) {
    std::string missing;
    if (!video) missing = std::string(container.video_codec) + " (" + container.video + ")";
    if (!audio) {
      missing += (missing.empty() ? "" : " and ") + std::string(container.audio_codec) + " (" + container.audio + ")";
    }
    return refuse("this FFmpeg has no encoder for " + missing);
  }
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
  for (unsigned i = 0; i < count; ++i) {
    auto encoder = std::make_unique<VideoEncoder>();
    if (const int opened = encoder->open(video, global_header); opened < 0) {
      if (i > 0) break;
      return refuse(std::string("the ") + container.video_codec + " encoder does not start (" +
                    av_message(opened) + ")");
    }
    // Another encoder's packets go into this one's stream only where they
    // read the same way.
    const AVCodecContext* first = i > 0 ? encoders_[0]->context() : nullptr;
    const AVCodecContext* next = encoder->context();
    if (first && (first->extradata_size != next->extradata_size ||
                  !std::equal(first->extradata, first->extradata + first->extradata_size, next->extradata))) {
      break;
    }
    encoders_.push_back(std::move(encoder));
  }
  if (!open_audio(audio, global_header)) {
    return refuse(std::string("the ") + container.audio_codec + " encoder does not start");
  }

  video_stream_ = a.avformat_new_stream(format_, nullptr);
  audio_stream_ = a.avformat_new_stream(format_, nullptr);
  if (!video_stream_ || !audio_stream_) return refuse("out of memory");
  const AVCodecContext* video_context = encoders_[0]->context();
  a.avcodec_parameters_from_context(video_stream_->codecpar, video_context);
  video_stream_->time_base = video_context->time_base;
  video_stream_->avg_frame_rate = kFrameRate;
  video_stream_->sample_aspect_ratio = kPixelAspect;
  a.avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
  audio_stream_->time_base = audio_->time_base;
  shift_sound_ = std::string(container.muxer) != "mp4";

  if (!(format_->oformat->flags & AVFMT_NOFILE)) {
    if (const int opened = a.avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE); opened < 0) {
      error_ = errno_of(opened);
      error = "cannot write the video " + path + " (" + av_message(opened) + ")";
      return false;
    }
  }
  struct stat file {};
  regular_ = ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode);
  if (const int written = a.avformat_write_header(format_, nullptr); written < 0) {
    fail(written);
    error = "cannot write the video " + path + " (" + av_message(written) + ")";
    return false;
  }
  if (encoders_.size() > 1) {
    for (auto& encoder : encoders_) workers_.emplace_back([this, &encoder] { work(*encoder); });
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
  while (!in_flight_.empty() && in_flight_.front() + kFramesASecond < sound_at) collect(true);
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
  for (;;) {
    AVPacket* packet = a.av_packet_alloc();
    const int got = packet ? a.avcodec_receive_packet(audio_, packet) : AVERROR(ENOMEM);
    if (got < 0) {
      a.av_packet_free(&packet);
      if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) fail(got);
      break;
    }
    packets.packets.push_back(packet);
  }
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
  submit(index, std::move(picture));
}

void AvFile::submit(std::int64_t index, CapturePicture picture) {
  if (workers_.empty()) {
    Packets packets = encoders_[0]->encode(index, picture);
    write_all(packets, video_stream_, encoders_[0]->context());
    return;
  }
  // A few frames ahead of the writing per encoder, no more.
  while (submitted_ - collected_ >= 2 * workers_.size()) collect(true);
  {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(Job{submitted_++, index, std::move(picture)});
  }
  in_flight_.push_back(index);
  work_.notify_one();
  while (collect(false)) {
  }
}

// Writes the next frame's packets in order: false when they are not ready
// (and not waited for) or nothing is on its way.
bool AvFile::collect(bool wait) {
  Packets packets;
  {
    std::unique_lock lock(mutex_);
    if (collected_ == submitted_) return false;
    if (wait) done_.wait(lock, [this] { return results_.count(collected_) > 0; });
    const auto ready = results_.find(collected_);
    if (ready == results_.end()) return false;
    packets = std::move(ready->second);
    results_.erase(ready);
    ++collected_;
  }
  in_flight_.pop_front();
  write_all(packets, video_stream_, encoders_[0]->context());
  return true;
}

void AvFile::work(VideoEncoder& encoder) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // and stopping
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Packets packets = encoder.encode(job.index, job.picture);
    lock.lock();
    results_[job.number] = std::move(packets);
    done_.notify_all();
  }
}

void AvFile::stop_workers() {
  if (workers_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  for (auto& [number, packets] : results_) {
    for (AVPacket*& packet : packets.packets) av().av_packet_free(&packet);
  }
  results_.clear();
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
      submit(index, last_);
    }
    while (collect(true)) {
    }
    for (auto& encoder : encoders_) {
      Packets packets = encoder->flush();
      write_all(packets, video_stream_, encoder->context());
    }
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
      for (;;) {
        AVPacket* packet = a.av_packet_alloc();
        const int got = packet ? a.avcodec_receive_packet(audio_, packet) : AVERROR(ENOMEM);
        if (got < 0) {
          a.av_packet_free(&packet);
          break;
        }
        packets.packets.push_back(packet);
      }
      write_all(packets, audio_stream_, audio_);
    }
  }
  stop_workers();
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
  if (!whole && regular_) ::unlink(path_.c_str());
  for (auto& encoder : encoders_) encoder.reset();
  encoders_.clear();
  if (audio_frame_) a.av_frame_free(&audio_frame_);
  if (audio_) a.avcodec_free_context(&audio_);
  if (format_) a.avformat_free_context(format_);
  format_ = nullptr;
}

}  // namespace

std::unique_ptr<CaptureFile> CaptureFile::open(const std::string& path, std::string& error, int& file_error) {
  file_error = 0;
  const Container* container = container_of(path);
  if (!container) {
    error = "cannot capture to " + path + ": the name must end in .mkv (lossless), .webm or .mp4";
    return nullptr;
  }
  if (const Av& a = av(); !a.missing.empty()) {
    error = "cannot capture to " + path + ": FFmpeg's libraries cannot be loaded (" + a.missing + ")";
    return nullptr;
  }
  auto file = std::make_unique<AvFile>();
  if (!file->start(path, *container, error)) {
    file_error = file->error();
    return nullptr;
  }
  return file;
}

}  // namespace pc
