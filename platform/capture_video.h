// The capture's video: each picture laid on the canvas and encoded, by one
// encoder or (FFV1, where every frame stands alone) by several on threads
// of their own, the packets handed back in the frames' order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_av.h"
#include "capture_canvas.h"

namespace pc {

// One encoder of the video, on the canvas's size and the frames' time base.
class VideoEncoder {
 public:
  VideoEncoder() = default;
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;
  ~VideoEncoder();

  // 0, or FFmpeg's error.
  int open(const AVCodec* codec, bool global_header);
  AVCodecContext* context() const { return context_; }
  // The picture as frame `index`, and whatever packets are ready after it.
  Packets encode(std::int64_t index, const CapturePicture& picture);
  // The packets the encoder still holds.
  Packets flush();

 private:
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<std::uint32_t> canvas_;  // before the conversion to YUV
};

// The video's encoders, each frame's packets given to `write` in order.
class VideoEncoders {
 public:
  using Write = std::function<void(Packets&)>;
  VideoEncoders() = default;
  VideoEncoders(const VideoEncoders&) = delete;
  VideoEncoders& operator=(const VideoEncoders&) = delete;
  ~VideoEncoders() { stop(); }

  // Up to `count` encoders that write alike, at least the first: 0, or
  // the first's FFmpeg error.
  int open(const AVCodec* codec, bool global_header, unsigned count, Write write);
  // The first encoder's, which the stream is made from.
  AVCodecContext* context() const { return encoders_[0]->context(); }
  void submit(std::int64_t index, CapturePicture picture);
  // Writes the frames on their way that come before `frame`.
  void write_before(std::int64_t frame);
  // Writes every frame on its way and what the encoders still hold.
  void flush();
  // Ends the threads; what they have not written is dropped.
  void stop();

 private:
  struct Job {
    std::uint64_t number;
    std::int64_t index;
    CapturePicture picture;
  };
  bool collect(bool wait);
  void work(VideoEncoder& encoder);

  Write write_;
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
};

}  // namespace pc
