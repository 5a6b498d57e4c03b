// FFmpeg as the capture uses it: its libraries, loaded by hand at the first
// capture (libavcodec alone brings some ninety libraries with it, which a
// tool that never captures would load on every run, as libpng is spared in
// png.cpp), the containers and encoders each name ending writes, and the
// frames' rates.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "capture_canvas.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace pc {

// ---- the functions of the libraries we use ----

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

// The libraries, loaded on the first call; `missing` says what was not.
const Av& av();

std::string av_message(int error);
// FFmpeg's errors are errno values where the system gave them.
int errno_of(int error);

// ---- what each name ending writes ----

struct Container {
  const char* ending;
  const char* muxer;
  const char* video;  // FFmpeg's encoder, and the codec as a message names it
  const char* video_codec;
  const char* audio;
  const char* audio_codec;
};

// Null when the name ends in none of ours.
const Container* container_of(const std::string& path);

using EncoderOptions = std::vector<std::pair<const char*, const char*>>;
EncoderOptions encoder_options(const std::string& encoder);

// ---- the frames ----

constexpr AVRational kFrameTicks{kFrameTicksNum, kFrameTicksDen};
constexpr AVRational kFrameRate{kFrameTicksDen, kFrameTicksNum};
// The graphics screen's pixel doubled is as wide as it is tall on the canvas
// and stands 5:6 on the monitor (320 x 200 filling 4:3).
constexpr AVRational kPixelAspect{5, 6};
constexpr std::int64_t kFramesASecond = 70;

// ---- an encoder's output ----

struct Packets {
  std::vector<AVPacket*> packets;
  int error = 0;  // FFmpeg's
};
// Takes every packet the encoder has ready into `out`.
void receive_packets(AVCodecContext* context, Packets& out);

}  // namespace pc
