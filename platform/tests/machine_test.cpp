#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/machine_files.h"
#include "platform/machine_start.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/script.h"
#include "platform/vga.h"

namespace {

class Machine : public ::testing::Test {
 protected:
  void SetUp() override { pc::power_on_for_test(); }
};

TEST_F(Machine, FramesComeAt70HzWithAShortRetrace) {
  // 70.086 frames a second: 70086 frames take 1000 s to within a frame.
  EXPECT_NEAR(static_cast<double>(pc::frame_start(70086)), 1000.0 * pc::kSecond, 14.3e6);
  const pc::Nanos pulse = pc::retrace_end(5) - pc::retrace_start(5);
  EXPECT_NEAR(static_cast<double>(pulse), 63'555.0, 10.0);
  EXPECT_NEAR(static_cast<double>(pc::retrace_start(0)), 13.09e6, 0.01e6);
  EXPECT_TRUE(pc::in_retrace(pc::retrace_start(3)));
  EXPECT_FALSE(pc::in_retrace(pc::retrace_end(3)));
  EXPECT_FALSE(pc::in_retrace(pc::retrace_start(3) - 1));
  EXPECT_EQ(pc::next_retrace_change(0), pc::retrace_start(0));
  EXPECT_EQ(pc::next_retrace_change(pc::retrace_start(0)), pc::retrace_end(0));
  EXPECT_EQ(pc::next_retrace_change(pc::retrace_end(0)), pc::retrace_start(1));
}

TEST_F(Machine, SpinningOnTheStatusRegisterEndsAtTheNextPulse) {
  for (int frame = 0; frame < 3; ++frame) {
    while (!(pc::inp(0x3DA) & 8)) {
    }
    const pc::Nanos t = pc::now();
    EXPECT_TRUE(pc::in_retrace(t));
    EXPECT_EQ(pc::frame_at(t), frame);
    // A second quick read falls inside the same pulse.
    EXPECT_EQ(pc::inp(0x3DA), 0x08);
    while (pc::inp(0x3DA) & 8) {
    }
    EXPECT_GE(pc::now(), pc::retrace_end(frame));
  }
  // Skipping ahead keeps the wait for a pulse cheap: a few reads, not the
  // 14,000 a frame of plain polling; the pulse itself is read through.
  EXPECT_LT(pc::port_reads(0x3DA), 3 * 80u);
}

TEST_F(Machine, ColourTableTakesSixBitsAndAdvancesAfterThreeWrites) {
  pc::outp(0x3C8, 254);
  const std::uint8_t values[] = {63, 64, 0xFF, 1, 2, 3, 7, 8, 9};
  for (std::uint8_t v : values) pc::outp(0x3C9, v);
  const auto& dac = pc::dac();
  EXPECT_EQ(dac[254 * 3 + 0], 63);
  EXPECT_EQ(dac[254 * 3 + 1], 0);   // 64 keeps its low six bits
  EXPECT_EQ(dac[254 * 3 + 2], 63);
  EXPECT_EQ(dac[255 * 3 + 0], 1);
  EXPECT_EQ(dac[255 * 3 + 2], 3);
  EXPECT_EQ(dac[0], 7);  // wrapped round to entry 0
  EXPECT_EQ(dac[2], 9);
  EXPECT_EQ(pc::dac_index_writes(), 1u);
  EXPECT_EQ(pc::dac_data_writes(), 9u);
}

std::string g_order;
void irq0_handler() {
  g_order += '0';
  pc::outp(0x20, 0x20);
}
void irq1_handler() {
  g_order += '1';
  // An IRQ raised while a handler runs waits: interrupts are off.
  pc::raise_irq(0);
  pc::outp(0x21, 0);
  g_order += '.';
  pc::outp(0x20, 0x20);
}
void irq0_without_eoi() { g_order += 'x'; }

TEST_F(Machine, InterruptsComeByPriorityOneAtATimeUntilTheirEndOfInterrupt) {
  g_order.clear();
  pc::setvect(8, irq0_handler);
  pc::setvect(9, irq1_handler);
  pc::raise_irq(1);
  pc::raise_irq(0);
  pc::contact();
  EXPECT_EQ(g_order, "01.0");

  g_order.clear();
  pc::setvect(8, irq0_without_eoi);
  pc::raise_irq(0);
  pc::contact();
  pc::raise_irq(0);
  pc::raise_irq(1);
  pc::contact();
  EXPECT_EQ(g_order, "x") << "IRQ 0 still in service holds off itself and IRQ 1";
  pc::outp(0x20, 0x20);
  pc::contact();  // the pending request comes in after the end of interrupt
  EXPECT_EQ(g_order, "xx");
}

TEST_F(Machine, VectorsReadBackWhatWasSet) {
  const pc::Isr old = pc::getvect(9);
  pc::setvect(9, irq1_handler);
  EXPECT_EQ(pc::getvect(9), irq1_handler);
  pc::setvect(9, old);
  EXPECT_EQ(pc::getvect(9), old);
}

std::string row_text(int row) {
  std::string text;
  for (int c = 0; c < pc::kTextColumns; ++c) text += static_cast<char>(pc::text_memory()[(row * pc::kTextColumns + c) * 2]);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(Machine, TextOutputHandlesLineEndsWrappingAndScrolling) {
  pc::Regs regs;
  regs.ax = 0x0003;
  pc::int86(0x10, regs);
  pc::write_text("one\r\ntwo", 0x1F);
  EXPECT_EQ(row_text(0), "one");
  EXPECT_EQ(row_text(1), "two");
  EXPECT_EQ(pc::text_memory()[(1 * 80 + 0) * 2 + 1], 0x1F);
  EXPECT_EQ(pc::cursor_column(), 3);
  pc::write_text("\rT", 0x07);
  EXPECT_EQ(row_text(1), "Two");

  regs.ax = 0x0200;
  regs.dx = 24 << 8 | 78;  // row 24, column 78
  pc::int86(0x10, regs);
  pc::write_text("abc", 0x07);  // wraps past the last column and scrolls
  EXPECT_EQ(row_text(0), "Two");
  EXPECT_EQ(row_text(23).substr(78), "ab");
  EXPECT_EQ(row_text(24), "c");
  regs.ax = 0x0300;
  pc::int86(0x10, regs);
  EXPECT_EQ(regs.dh(), 24);
  EXPECT_EQ(regs.dl(), 1);

  regs.ax = 0x0003;
  pc::int86(0x10, regs);
  EXPECT_EQ(row_text(0), "");
  EXPECT_EQ(pc::cursor_row(), 0);

  // A cursor set off the page writes nothing outside it: past the last
  // column the count runs on to 255 and round to the row's start; below the
  // last row it stays below, however many lines follow.
  regs.ax = 0x0200;
  regs.dx = 0 << 8 | 200;
  pc::int86(0x10, regs);
  pc::write_text(std::string(100, 'X').c_str(), 0x07);
  EXPECT_EQ(row_text(0), std::string(44, 'X'));
  regs.dx = 200 << 8 | 0;
  pc::int86(0x10, regs);
  pc::write_text((std::string(60, '\n') + "Y").c_str(), 0x07);
  for (int row = 1; row < 25; ++row) EXPECT_EQ(row_text(row), "") << row;
  EXPECT_GE(pc::cursor_row(), 25);
}

TEST_F(Machine, OnlyModes3And13hExist) {
  pc::Regs regs;
  regs.ax = 0x0013;
  pc::int86(0x10, regs);
  EXPECT_EQ(pc::bios_video_mode(), 0x13);
  regs.ax = 0x0012;
  pc::int86(0x10, regs);
  EXPECT_EQ(pc::bios_video_mode(), 0x13);
  regs.ax = 0x0003;
  pc::int86(0x10, regs);
  EXPECT_EQ(pc::bios_video_mode(), 0x03);
}

TEST(Script, ParsesTimesVerbsAndComments) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script("# a comment\n\n2000.5 quit\n 100 snap a.png # first\n100 snap b.png\n",
                               events, error))
      << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].at, 100 * pc::kMillisecond);
  EXPECT_EQ(events[0].args[0], "a.png");
  EXPECT_EQ(events[1].args[0], "b.png");  // same time: file order
  EXPECT_EQ(events[2].at, 2000 * pc::kMillisecond + 500 * pc::kMicrosecond);
  EXPECT_EQ(events[2].verb, "quit");
}

// A run catching up (continued, rewound) waits for what its recording
// played back as a script waits for: the catch-up's end is no moment of
// the machine's, or a key the host brings there would come in a moment
// later than that replay brings it.
TEST_F(Machine, TheEndOfACatchUpIsNoMomentOfTheRun) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script("0 start 2024-02-29 12:00:00\n100 press a\n", events, error)) << error;
  pc::script_load(events, true, pc::kSecond);
  pc::script_catch_up_until(50 * pc::kMillisecond);
  EXPECT_EQ(pc::script_next_event(), 0);  // the start, still to play
  pc::script_play();
  EXPECT_EQ(pc::script_next_event(), 100 * pc::kMillisecond);
  pc::script_clear(true);
}

TEST(Script, ALeapDayIsADay) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script("0 start 2024-02-29 12:00:00\n", events, error)) << error;
  pc::MachineStart start;
  ASSERT_TRUE(pc::script_start(events, start));
  EXPECT_EQ(start.day, 29);
}

// The start a window's run takes from the host's clock is one its
// recording can name, wherever that clock stands.
TEST(Script, AWindowsStartIsOneItsRecordingCanName) {
  const auto at = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
  };
  const struct {
    std::tm host;
    const char* start;
  } cases[] = {
      {at(2026, 12, 26, 0, 30, 5), "2026-12-26 00:30:05"},
      {at(1970, 1, 12, 13, 46, 40), "1980-01-01 00:00:00"},  // a clock never set
      {at(1900, 1, 1, 0, 0, 0), "1980-01-01 00:00:00"},
      {at(2100, 1, 1, 0, 0, 0), "2099-12-31 23:59:59"},
      {at(2016, 12, 31, 23, 59, 60), "2016-12-31 23:59:59"},  // a leap second
  };
  for (const auto& c : cases) {
    const pc::MachineStart start = pc::start_of(c.host);
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", start.year, start.month, start.day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", start.hour, start.minute, start.second);
    EXPECT_EQ(std::string(date) + " " + time, c.start);
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(pc::parse_script("0 start " + std::string(date) + " " + time + "\n", events, error)) << error;
  }
}

TEST(Script, RefusesBadLinesNamingThem) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"x quit", "line 1: 'x' is not a time"},
      {"-5 quit", "line 1: '-5' is not a time"},
      {"10", "line 1: no verb"},
      {"\n10 jump", "line 2: unknown verb 'jump'"},
      {"10 snap", "line 1: wrong number of arguments for 'snap'"},
      {"10 quit now", "line 1: wrong number of arguments for 'quit'"},
      {"10 mouse 1 2 x", "line 1: 'x' is not a number"},
      {"10 mouse 99999999999 2 0", "line 1: '99999999999' is not a number"},
      {"0 start 2024-02-30 12:00:00", "line 1: 'start' takes a date"},  // no such day
      {"0 start 2023-02-29 12:00:00", "line 1: 'start' takes a date"},  // not a leap year
  };
  for (const auto& c : cases) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(pc::parse_script(c.text, events, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

// A recording to continue or watch is the run's history as the machine
// wrote it; anything else is refused in one line that names where.
TEST(Recording, OnlyARunsOwnHistoryIsTaken) {
  const struct {
    const char* text;
    const char* refused;  // nullptr: taken
  } cases[] = {
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 press a\n100 release a\n", nullptr},
      {"100 press a\n", "line 1: not the machine's start"},
      {"0 start 2026-12-25 10:00:00 zindrel-0.1\n", "line 1: made by another version of the game"},
      {"0 start 2026-12-25 10:00:00\n", "line 1: made by another version of the game"},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n# a note\n200 press a\n100 release a\n",
       "line 4: out of time order"},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 press a\n# snap\n100 snap a.png\n",
       "line 4: 'snap' is not a player's"},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 rewind\n", "line 2: 'rewind' is not in a run's"},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 jump\n", "line 2"},
      // Cut off in its last line, which would still read ("release s"
      // for "release space"): every line the machine writes is whole.
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 press space\n200 release s",
       "line 3: cut off"},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\r\n100 press a\r\n", nullptr},
  };
  const std::string path = ::testing::TempDir() + "machine_test.record";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path) << c.text;
    std::vector<pc::ScriptEvent> events;
    std::string error;
    const bool taken = pc::read_recording_file(path, "zindrel-" ZINDREL_VERSION, events, error);
    EXPECT_EQ(taken, c.refused == nullptr) << error;
    if (c.refused) {
      EXPECT_EQ(error.rfind("recording " + path, 0), 0u) << error;
      EXPECT_NE(error.find(c.refused), std::string::npos) << error;
    }
  }
  std::remove(path.c_str());
  std::vector<pc::ScriptEvent> events;
  std::string error;
  EXPECT_FALSE(pc::read_recording_file(path, "zindrel-" ZINDREL_VERSION, events, error));
  EXPECT_EQ(error, "cannot read the recording " + path + " (no such file)");
}

// Played as a script, a recording cut off in its last line is refused as
// it is to watch; a script of one's own may end without a line end.
TEST(Recording, OneCutOffIsRefusedAsAScriptToo) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 press space\n200 release s", false},
      {"0 start 2026-12-25 10:00:00 zindrel-" ZINDREL_VERSION "\n100 press space\n200 release space\n", true},
      {"100 press space\n200 release space", true},
      {"0 start 2026-12-25 10:00:00\n100 press space", true},  // a start of one's own, no recording's
  };
  const std::string path = ::testing::TempDir() + "machine_test.script";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path) << c.text;
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_EQ(pc::read_script_file(path, events, error), c.taken) << error;
    if (!c.taken) {
      EXPECT_EQ(error, "script " + path + ", line 3: cut off (its line end is missing)");
    }
  }
  std::remove(path.c_str());
}

}  // namespace
