#include "capture_video.h"

#include <algorithm>
#include <string>

namespace pc {

// ---- one encoder ----

VideoEncoder::~VideoEncoder() {
  const Av& a = av();
  if (sws_) a.sws_freeContext(sws_);
  if (frame_) a.av_frame_free(&frame_);
  if (context_) a.avcodec_free_context(&context_);
}

int VideoEncoder::open(const AVCodec* codec, bool global_header) {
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

Packets VideoEncoder::encode(std::int64_t index, const CapturePicture& picture) {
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
  receive_packets(context_, out);
  return out;
}

Packets VideoEncoder::flush() {
  Packets out;
  if ((out.error = av().avcodec_send_frame(context_, nullptr)) < 0) return out;
  receive_packets(context_, out);
  return out;
}

// ---- the encoders together ----

int VideoEncoders::open(const AVCodec* codec, bool global_header, unsigned count, Write write) {
  write_ = std::move(write);
  for (unsigned i = 0; i < count; ++i) {
    auto encoder = std::make_unique<VideoEncoder>();
    if (const int opened = encoder->open(codec, global_header); opened < 0) {
      if (i > 0) break;
      return opened;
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
  if (encoders_.size() > 1) {
    for (auto& encoder : encoders_) workers_.emplace_back([this, &encoder] { work(*encoder); });
  }
  return 0;
}

void VideoEncoders::submit(std::int64_t index, CapturePicture picture) {
  if (workers_.empty()) {
    Packets packets = encoders_[0]->encode(index, picture);
    write_(packets);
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

void VideoEncoders::write_before(std::int64_t frame) {
  while (!in_flight_.empty() && in_flight_.front() < frame) collect(true);
}

void VideoEncoders::flush() {
  while (collect(true)) {
  }
  for (auto& encoder : encoders_) {
    Packets packets = encoder->flush();
    write_(packets);
  }
}

// Writes the next frame's packets in order: false when they are not ready
// (and not waited for) or nothing is on its way.
bool VideoEncoders::collect(bool wait) {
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
  write_(packets);
  return true;
}

void VideoEncoders::work(VideoEncoder& encoder) {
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

void VideoEncoders::stop() {
  if (!workers_.empty()) {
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
  encoders_.clear();
}

}  // namespace pc
