#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/keyboard_controller.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/speaker.h"
#include "support/program_timer.h"

namespace {

class Devices : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

int g_ticks = 0;
void counting_timer() {
  ++g_ticks;
  pc::outp(0x20, 0x20);
}

TEST_F(Devices, Channel0TicksAtTheInputClockOverItsDivisor) {
  const struct {
    std::uint16_t divisor;
    double per_second;
  } cases[] = {{0, 18.2065}, {32767, 36.414}, {16383, 72.830}, {1191, 1001.8}};
  for (const auto& c : cases) {
    pc::power_on_for_test();
    g_ticks = 0;
    pc::setvect(8, counting_timer);
    program_channel0(c.divisor);
    pc::wait_until(pc::now() + 10 * pc::kSecond);
    EXPECT_NEAR(g_ticks / 10.0, c.per_second, 0.11) << "divisor " << c.divisor;
  }
}

std::uint16_t latched_count() {
  pc::outp(0x43, 0x00);
  const std::uint8_t low = pc::inp(0x40);
  return static_cast<std::uint16_t>(pc::inp(0x40) << 8 | low);
}

TEST_F(Devices, Channel0CountFallsByTwoAndRestartsTwiceAPeriod) {
  program_channel0(1000);  // 838 us a period, restarts every 419 us
  const pc::Nanos start = pc::now();
  std::uint16_t previous = latched_count();
  int restarts = 0;
  while (pc::now() - start < 4190 * pc::kMicrosecond) {
    const std::uint16_t count = latched_count();
    EXPECT_EQ(count & 1, 0);
    EXPECT_LE(count, 1000);
    if (count > previous) ++restarts;
    previous = count;
  }
  EXPECT_NEAR(restarts, 10, 1);
}

std::vector<std::uint8_t> g_bytes;
void recording_keyboard() {
  g_bytes.push_back(pc::inp(0x60));
  pc::outp(0x20, 0x20);
}

TEST_F(Devices, KeysArriveAsSetOneBytesOneInterruptEach) {
  g_bytes.clear();
  pc::setvect(9, recording_keyboard);
  const struct {
    const char* name;
    bool pressed;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"left", true, {0xE0, 0x4B}}, {"left", false, {0xE0, 0xCB}}, {"kp4", true, {0x4B}},
      {"kpenter", true, {0xE0, 0x1C}}, {"a", false, {0x9E}},       {"f12", true, {0x58}},
  };
  for (const auto& c : cases) {
    g_bytes.clear();
    const auto key = pc::key_by_name(c.name);
    ASSERT_TRUE(key) << c.name;
    pc::keyboard_key(*key, c.pressed);
    pc::wait_until(pc::now() + 5 * pc::kMillisecond);
    EXPECT_EQ(g_bytes, c.bytes) << c.name;
  }
  EXPECT_FALSE(pc::key_by_name("hyper"));
  EXPECT_EQ(pc::key_by_name("0x1d")->code, 0x1D);
  EXPECT_EQ(pc::key_name({0x4B, true}), "left");
  EXPECT_EQ(pc::key_name({0x35, true}), "");  // keypad / has no name: recorded as raw bytes
}

}  // namespace
