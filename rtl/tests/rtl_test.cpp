// The run-time library on the test machine: the pause, the speaker, keys
// without echo, the clock, rand() and the far heap.
#include "rtl/rtl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/keyboard_controller.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/pit.h"
#include "platform/speaker.h"
#include "support/program_timer.h"

namespace {

class Rtl : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

TEST_F(Rtl, PauseLastsWhatItAsksBeforeTheGameTimer) {
  for (unsigned ms : {10u, 400u, 900u}) {
    const pc::Nanos start = pc::now();
    rtl::delay(ms);
    EXPECT_NEAR(static_cast<double>(pc::now() - start) / 1e6, ms, 0.05) << ms << " ms";
  }
}

TEST_F(Rtl, PauseUnderTheGameTimerEndsEarlyAsTheGameExpects) {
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

TEST_F(Rtl, SpeakerSoundsChannel2WhenBothGateBitsAreSet) {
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

TEST_F(Rtl, TheBiosTurnsKeysIntoKeystrokes) {
  EXPECT_EQ(rtl::getch(), '\r') << "headless, with no key to come, a wait for a key reads Enter";
  // The locks only change the keyboard's state, and F11 and F12 are not
  // the service's: none of them is a keystroke.
  for (const char* code : {"CapsLock", "NumLock", "ScrollLock", "F11", "F12"}) {
    pc::keyboard_key(*pc::key_by_dom_code(code), true);
    pc::keyboard_key(*pc::key_by_dom_code(code), false);
  }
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

TEST_F(Rtl, TheSystemTimerKeepsTheTimeOfDay) {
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

TEST_F(Rtl, RandIsTheClassicGenerator) {
  rtl::srand(1);
  EXPECT_EQ(rtl::rand(), 346);  // (22695477 + 1) >> 16
  EXPECT_EQ(rtl::rand(), 130);
  rtl::srand(1);
  int highest = 0;
  for (int i = 0; i < 10000; ++i) highest = std::max(highest, rtl::rand());
  EXPECT_LE(highest, 32767);
  EXPECT_GT(highest, 32000);
}

TEST_F(Rtl, TheFarHeapCountsParagraphsAndRefusesWhatDoesNotFit) {
  const std::uint32_t free_at_start = rtl::farcoreleft();
  void* a = rtl::farmalloc(64004);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(free_at_start - rtl::farcoreleft(), 64032u);  // 4001 paragraphs and one for the header
  EXPECT_EQ(rtl::farmalloc(free_at_start), nullptr);
  rtl::farfree(a);
  EXPECT_EQ(rtl::farcoreleft(), free_at_start);
}

}  // namespace
