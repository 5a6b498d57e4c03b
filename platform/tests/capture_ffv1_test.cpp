// FFV1 coded by the capture itself: its packets are FFmpeg's own, byte for
// byte, for pictures of each kind a run shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capture_video.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Take(pc::Packets& packets) {
  Bytes bytes;
  for (AVPacket*& packet : packets.packets) {
    bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
    pc::av().av_packet_free(&packet);
  }
  packets.packets.clear();
  return bytes;
}

// A picture of `width` x `height` whose pixel at (x, y) is `colour(x, y)`.
template <typename Colour>
pc::CapturePicture Painted(int width, int height, Colour colour) {
  pc::CapturePicture picture{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.pixels.push_back(colour(x, y));
  }
  return picture;
}

TEST(Capture, TheFfv1CodedHereIsFfmpegsByteForByte) {
  const pc::Av& a = pc::av();
  ASSERT_EQ(a.missing, "");
  const AVCodec* codec = a.avcodec_find_encoder_by_name("ffv1");
  ASSERT_NE(codec, nullptr);
  std::uint32_t seed = 7;
  const auto random = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const struct {
    const char* name;
    pc::CapturePicture picture;
  } cases[] = {
      {"black", Painted(320, 200, [](int, int) { return 0u; })},
      {"one dot in each row, runs of every length",
       Painted(320, 200, [](int x, int y) { return x == (y * 37) % 320 ? 0xFFFFFFu : 0x0000AAu; })},
      {"text cells of the 16 colours",
       Painted(720, 400, [](int x, int y) { return ((x / 9 * 7 + y / 16 * 3) % 16) * 0x0A0B0Cu + (x % 9 < y % 16); })},
      {"noise", Painted(720, 400, [&](int, int) { return random() >> 8; })},
      {"noise in rows of four", Painted(320, 200, [&](int x, int y) { return x == 0 && y % 4 == 0 ? random() >> 8 : seed >> 8; })},
      {"too large: black", Painted(800, 600, [](int x, int) { return x * 0x010101u; })},
  };
  Bytes ours;
  pc::VideoEncoders encoders;
  ASSERT_EQ(encoders.open(codec, false, 1, [&](pc::Packets& packets) { ours = Take(packets); }), 0);
  ASSERT_TRUE(encoders.coded_here()) << "FFmpeg's encoder writes other bits than ours";
  std::int64_t index = 0;
  for (const auto& [name, picture] : cases) {
    SCOPED_TRACE(name);
    pc::VideoEncoder theirs;
    ASSERT_EQ(theirs.open(codec, false), 0);
    pc::Packets packets = theirs.encode(index, picture);
    Bytes expected = Take(packets);
    pc::Packets rest = theirs.flush();
    const Bytes more = Take(rest);
    expected.insert(expected.end(), more.begin(), more.end());
    encoders.submit(index++, picture);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(ours == expected) << ours.size() << " bytes against FFmpeg's " << expected.size();
  }
  encoders.flush();
}

}  // namespace
