#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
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
#include "platform/timeline.h"
#include "platform/trace.h"
#include "platform/vga.h"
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

// Interrupt handlers that move the DAC's index, so that the table shows at
// which of a run's writes they came in.
std::vector<pc::Nanos> g_interrupted_at;
void index_moving_timer() {
  g_interrupted_at.push_back(pc::now());
  pc::outp(0x3C8, 0x40);
  pc::outp(0x20, 0x20);
}
void index_moving_keyboard() {
  g_interrupted_at.push_back(pc::now());
  pc::inp(0x60);
  pc::outp(0x3C8, 0x80);
  pc::outp(0x20, 0x20);
}

// What a run of DAC writes leaves behind.
struct AfterRun {
  std::array<std::uint8_t, 768> dac{};
  std::ptrdiff_t next_write_at = -1;  // where one more data write lands
  pc::Nanos clock = 0;
  std::uint64_t dac_index_writes = 0, dac_data_writes = 0;
  std::uint64_t writes_3c8 = 0, writes_3c9 = 0, writes_20 = 0, reads_60 = 0;
  std::vector<pc::Nanos> interrupted_at;
  std::vector<std::string> trace;
};

constexpr std::uint8_t kProbe = 0x2A;  // never among a run's values below

TEST_F(Devices, APortRunLeavesTheMachineAsItsWritesOneByOneWould) {
  const struct {
    const char* name;
    std::size_t count;
    void (*setup)();
    bool falls_due;    // something comes due at one of the run's writes
    bool interrupted;  // an interrupt comes in during the run
  } cases[] = {
      {"no writes", 0, [] {}, false, false},
      {"one write", 1, [] {}, false, false},
      {"a whole table", 768, [] {}, false, false},
      {"a whole table from entry 200's green, wrapping",
       768,
       [] {
         pc::outp(0x3C8, 200);
         pc::outp(0x3C9, 1);
       },
       false, false},
      {"a speaker programming left open before it",
       768,
       [] {
         pc::outp(0x61, 3);
         pc::outp(0x43, 0xB6);
         pc::outp(0x42, 0xA9);
         pc::outp(0x42, 0x04);
       },
       false, false},
      {"the timer's interrupt in its middle",
       768,
       [] {
         program_channel0(1193);  // a tick a millisecond
         pc::wait_until(pc::now() + 3 * pc::kMillisecond);
         pc::wait_until(pc::next_event_time() - 400 * pc::kMicrosecond);
       },
       true, true},
      {"a scripted key due at exactly its 400th write",
       768, [] { ASSERT_TRUE(pc::test_script("0.4 press a\n")); }, true, true},
      {"an interrupt already requested", 768, [] { pc::raise_irq(0); }, true, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes(c.count);
    // The top bits are the DAC's to drop.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xC0 | i % 41);
    AfterRun after[2];
    for (const bool as_run : {false, true}) {
      pc::power_on_for_test();
      pc::trace_to_memory();
      g_interrupted_at.clear();
      pc::setvect(8, index_moving_timer);
      pc::setvect(9, index_moving_keyboard);
      pc::wait_until(pc::now() + 5 * pc::kMillisecond);
      c.setup();
      const pc::Nanos start = pc::now();
      if (as_run) {
        EXPECT_EQ(pc::quiet_contacts(c.count) < c.count, c.falls_due) << c.name;
        pc::outsb(0x3C9, bytes.data(), bytes.size());
      } else {
        for (const std::uint8_t b : bytes) pc::outp(0x3C9, b);
      }
      EXPECT_EQ(!g_interrupted_at.empty() && g_interrupted_at.back() > start, c.interrupted) << c.name;
      AfterRun& a = after[as_run];
      a.dac = pc::dac();
      a.clock = pc::now();
      a.dac_index_writes = pc::dac_index_writes();
      a.dac_data_writes = pc::dac_data_writes();
      a.writes_3c8 = pc::port_writes(0x3C8);
      a.writes_3c9 = pc::port_writes(0x3C9);
      a.writes_20 = pc::port_writes(0x20);
      a.reads_60 = pc::port_reads(0x60);
      a.interrupted_at = g_interrupted_at;
      a.trace = pc::test_trace();
      pc::outp(0x3C9, kProbe);
      a.next_write_at = std::find(pc::dac().begin(), pc::dac().end(), kProbe) - pc::dac().begin();
    }
    const AfterRun& one_by_one = after[0];
    const AfterRun& run = after[1];
    EXPECT_EQ(run.dac, one_by_one.dac) << c.name;
    EXPECT_EQ(run.next_write_at, one_by_one.next_write_at) << c.name;
    EXPECT_EQ(run.clock, one_by_one.clock) << c.name;
    EXPECT_EQ(run.dac_index_writes, one_by_one.dac_index_writes) << c.name;
    EXPECT_EQ(run.dac_data_writes, one_by_one.dac_data_writes) << c.name;
    EXPECT_EQ(run.writes_3c8, one_by_one.writes_3c8) << c.name;
    EXPECT_EQ(run.writes_3c9, one_by_one.writes_3c9) << c.name;
    EXPECT_EQ(run.writes_20, one_by_one.writes_20) << c.name;
    EXPECT_EQ(run.reads_60, one_by_one.reads_60) << c.name;
    EXPECT_EQ(run.interrupted_at, one_by_one.interrupted_at) << c.name;
    EXPECT_EQ(run.trace, one_by_one.trace) << c.name;
  }
}

// The contacts a run may make in one step end before the first that would
// reach the devices' next moment or the host's next frame.
TEST_F(Devices, QuietContactsStopShortOfWhatIsDueAndOfTheNextFrame) {
  namespace t = pc::timeline_state;
  const struct {
    pc::Nanos* moment;
    pc::Nanos after;
    std::uint64_t quiet;
  } cases[] = {
      {&t::due, 0, 0},
      {&t::due, pc::kContactCost, 0},
      {&t::due, pc::kContactCost + 1, 1},
      {&t::due, 400 * pc::kContactCost, 399},
      {&t::due, 768 * pc::kContactCost + 1, 768},
      {&t::present_at, 300 * pc::kContactCost, 299},
      {&t::present_at, 300 * pc::kContactCost + 1, 300},
  };
  for (const auto& c : cases) {
    pc::power_on_for_test();
    pc::wait_until(pc::now() + 5 * pc::kMillisecond);
    t::due = pc::kNever;
    t::present_at = pc::kNever;
    *c.moment = pc::now() + c.after;
    EXPECT_EQ(pc::quiet_contacts(768), c.quiet) << (c.moment == &t::due ? "due" : "frame") << " after " << c.after;
  }
}

}  // namespace
