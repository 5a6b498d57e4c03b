#include "capture_av.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace pc {

// Each library by the major version its headers are of.
#define ZINDREL_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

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

int errno_of(int error) {
  const int code = AVUNERROR(error);
  return code > 0 && code < 4096 ? code : EIO;
}

namespace {

constexpr Container kContainers[] = {
    {".mkv", "matroska", "ffv1", "FFV1", "flac", "FLAC"},
    {".webm", "webm", "libvpx-vp9", "VP9", "libopus", "Opus"},
    {".mp4", "mp4", "libx264", "H.264", "aac", "AAC"},
};

}  // namespace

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

// Each encoder as we use it. FFV1: every frame a key frame of its own, so
// that several encoders can share the frames out (see Video); Golomb-Rice,
// whose runs take the flat and doubled parts of a picture a fifth faster
// than the range coder (at twice the size); version 1, whose one slice a
// frame is the quickest. VP9 and H.264: no frames
// held back for look-ahead, so that a frame's packet comes out while the
// sound of its moment does (the muxer interleaves them as they come).
EncoderOptions encoder_options(const std::string& encoder) {
  if (encoder == "ffv1") {
    return {{"level", "1"}, {"coder", "rice"}, {"context", "0"}, {"g", "1"}, {"threads", "1"}};
  }
  if (encoder == "libvpx-vp9") {
    return {{"deadline", "realtime"}, {"cpu-used", "8"}, {"row-mt", "1"}, {"crf", "14"},
            {"b", "0"},               {"lag-in-frames", "0"}, {"threads", "8"}, {"tile-columns", "2"}};
  }
  if (encoder == "libx264") return {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"crf", "14"}};
  return {};
}

void receive_packets(AVCodecContext* context, Packets& out) {
  const Av& a = av();
  for (;;) {
    AVPacket* packet = a.av_packet_alloc();
    const int got = packet ? a.avcodec_receive_packet(context, packet) : AVERROR(ENOMEM);
    if (got < 0) {
      a.av_packet_free(&packet);
      if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) out.error = got;
      return;
    }
    out.packets.push_back(packet);
  }
}

}  // namespace pc
