#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/pit.h"
#include "platform/ports.h"
#include "platform/rtl.h"
#include "platform/speaker.h"

namespace {

class Devices : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

void program_channel0(std::uint16_t divisor) {
  pc::outp(0x43, 0x36);
  pc::outp(0x40, static_cast<std::uint8_t>(divisor));
  pc::outp(0x40, static_cast<std::uint8_t>(divisor >> 8));
}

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

TEST_F(Devices, PauseLastsWhatItAsksBeforeTheGameTimer) {
  for (unsigned ms : {10u, 400u, 900u}) {
    const pc::Nanos start = pc::now();
    rtl::delay(ms);
    EXPECT_NEAR(static_cast<double>(pc::now() - start) / 1e6, ms, 0.05) << ms << " ms";
  }
}

TEST_F(Devices, PauseUnderTheGameTimerEndsEarlyAsTheGameExpects) {
  // Shortest and longest lengths over every start phase of the counter, and
  // the mean, for the game's waits with channel 0 at divisor 32767. The
  // expected figures are rounded to about half a millisecond.
  const struct {
    unsigned ms;
    double shortest, longest, mean;
  } cases[] = {
      {10, 0, 10, 6},      {12, 0, 12, 7},      {14, 0.3, 13.7, 7},    {16, 2.3, 13.7, 7},
      {30, 13.7, 16.3, -1}, {40, 13.7, 26.3, -1}, {50, 22.5, 27.5, -1}, {150, 69, 81, -1},
      {220, 109, 111, -1}, {400, 194, 206, -1},  {460, 227, 233, -1},   {900, 447, 453, -1},
  };
  for (const auto& c : cases) {
    pc::power_on_for_test();
    program_channel0(32767);
    double shortest = 1e9, longest = 0, sum = 0;
    constexpr int kPhases = 60;
    for (int phase = 0; phase < kPhases; ++phase) {
      // Start at evenly spread points of the 13.73 ms restart interval.
      const pc::Nanos reload = pc::pit_next_reload0(pc::now());
      pc::wait_until(reload + phase * 13'730'000 / kPhases);
      const pc::Nanos start = pc::now();
      rtl::delay(c.ms);
      const double lasted = static_cast<double>(pc::now() - start) / 1e6;
      shortest = std::min(shortest, lasted);
      longest = std::max(longest, lasted);
      sum += lasted;
    }
    EXPECT_GE(shortest, c.shortest - 0.6) << c.ms << " ms";
    EXPECT_LE(longest, c.longest + 0.6) << c.ms << " ms";
    if (c.mean >= 0) {
      EXPECT_NEAR(sum / kPhases, c.mean, 1.0) << c.ms << " ms";
    }
  }
}

TEST_F(Devices, SpeakerSoundsChannel2WhenBothGateBitsAreSet) {
  EXPECT_EQ(pc::speaker_hz(), 0);
  rtl::sound(18);  // too low: nothing at all
  pc::speaker_settle();
  EXPECT_EQ(pc::inp(0x61) & 3, 0);
  rtl::sound(1000);
  pc::speaker_settle();
  EXPECT_EQ(pc::inp(0x61) & 3, 3);
  EXPECT_EQ(pc::pit_divisor2(), 1193u);  // 1193181 div 1000
  EXPECT_NEAR(pc::speaker_hz(), 1000.15, 0.01);
  rtl::sound(60);
  pc::speaker_settle();
  EXPECT_EQ(pc::pit_divisor2(), 19886u);
  pc::outp(0x61, pc::inp(0x61) & ~2);  // output disconnected: silence
  pc::speaker_settle();
  EXPECT_EQ(pc::speaker_hz(), 0);
  rtl::sound(440);  // the gate bit 0 is still set, so only bit 1 comes back on
  pc::speaker_settle();
  EXPECT_EQ(pc::speaker_hz(), 0);
  pc::outp(0x61, pc::inp(0x61) | 3);
  pc::speaker_settle();
  EXPECT_NEAR(pc::speaker_hz(), 440.0, 0.2);
  rtl::nosound();
  pc::speaker_settle();
  EXPECT_EQ(pc::inp(0x61) & 3, 0);
  EXPECT_EQ(pc::speaker_hz(), 0);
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

TEST_F(Devices, TheBiosTurnsKeysIntoKeystrokes) {
  EXPECT_EQ(rtl::getch(), '\r') << "headless, with no key to come, a wait for a key reads Enter";
  pc::keyboard_key(*pc::key_by_name("lshift"), true);
  pc::keyboard_key(*pc::key_by_name("q"), true);
  pc::keyboard_key(*pc::key_by_name("lshift"), false);
  pc::keyboard_key(*pc::key_by_name("enter"), true);
  pc::keyboard_key(*pc::key_by_name("up"), true);
  EXPECT_EQ(rtl::getch(), 'Q');
  EXPECT_EQ(rtl::getch(), '\r');
  EXPECT_EQ(rtl::getch(), 0);  // a key without a character: 0, then its scan code
  EXPECT_EQ(rtl::getch(), 0x48);
}

TEST_F(Devices, TheSystemTimerKeepsTheTimeOfDay) {
  int h = 0, m = 0, s = 0, hundredths = 0;
  rtl::gettime(h, m, s, hundredths);
  EXPECT_EQ(h * 3600 + m * 60 + s, 12 * 3600);
  const std::int64_t before = rtl::time();
  pc::wait_until(pc::now() + 75 * pc::kSecond);
  rtl::gettime(h, m, s, hundredths);
  EXPECT_EQ(h * 3600 + m * 60 + s, 12 * 3600 + 75);
  EXPECT_EQ(rtl::time() - before, 75);
  EXPECT_EQ(before, 858340800);  // 14 March 1997, 12:00:00
}

TEST_F(Devices, RandIsTheClassicGenerator) {
  rtl::srand(1);
  EXPECT_EQ(rtl::rand(), 346);  // (22695477 + 1) >> 16
  EXPECT_EQ(rtl::rand(), 130);
  rtl::srand(1);
  int highest = 0;
  for (int i = 0; i < 10000; ++i) highest = std::max(highest, rtl::rand());
  EXPECT_LE(highest, 32767);
  EXPECT_GT(highest, 32000);
}

TEST_F(Devices, TheFarHeapCountsParagraphsAndRefusesWhatDoesNotFit) {
  const std::uint32_t free_at_start = rtl::farcoreleft();
  void* a = rtl::farmalloc(64004);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(free_at_start - rtl::farcoreleft(), 64032u);  // 4001 paragraphs and one for the header
  EXPECT_EQ(rtl::farmalloc(free_at_start), nullptr);
  rtl::farfree(a);
  EXPECT_EQ(rtl::farcoreleft(), free_at_start);
}

}  // namespace
