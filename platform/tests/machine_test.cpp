#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/script.h"
#include "platform/vga.h"
#include "support/files.h"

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
  };
  for (const auto& c : cases) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(pc::parse_script(c.text, events, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(HeadlessRun, WritesTheTraceAndSnapsOfItsScript) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "probe.script";
  const std::string trace = dir + "probe.trace";
  const std::string snap = dir + "probe.png";
  std::remove(snap.c_str());
  std::ofstream(script) << "100 snap " << snap << "\n250.25 quit\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " ZINDREL_TRACE=" + trace +
                              " " + TRACE_PROBE;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string lines = ReadFile(trace);
  const char* expected[] = {
      " text \"Hello\\r\\n\"\n",
      " text \"tab\\t\\\"q\\\"\\\\ \\x01\"\n",
      " mode 0x13\n",
      "100.0",  // the snap comes at the first contact after 100 ms
      "250.25",
      " quit\n",
      " end\n",
  };
  std::size_t at = 0;
  for (const char* line : expected) {
    const std::size_t found = lines.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << lines;
    at = found;
  }
  EXPECT_NE(lines.find(" snap " + snap), std::string::npos);
  EXPECT_FALSE(ReadFile(snap).empty());
}

// Snaps are written off the machine's line: still in the order taken, all
// of them before the program ends, and one that cannot be is said.
TEST(HeadlessRun, SnapsAreWrittenInTheOrderTakenAndAFailedOneIsSaid) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "snaps.script";
  const std::string snap = dir + "twice.png";
  std::remove(snap.c_str());
  // The first in text mode (720 x 400), the second in graphics (320 x 200).
  std::ofstream(script) << "0 snap " << snap << "\n100 snap " << snap << "\n100 snap " << dir
                        << "no/such/folder.png\n250 quit\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " " + TRACE_PROBE + " 2>" + dir +
                              "snaps.err";
  // A lost snap is a lost file of the machine's: the run says so in its status.
  const int raw = std::system(command.c_str());
  ASSERT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
  const std::string png = ReadFile(snap);
  ASSERT_GE(png.size(), 24u);
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8 |
           static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(word(16), 320u);  // the header's width and height
  EXPECT_EQ(word(20), 200u);
  EXPECT_NE(ReadFile(dir + "snaps.err").find("zindrel: cannot write the snap " + dir + "no/such/folder.png\n"),
            std::string::npos);
}

TEST(HeadlessRun, EndsByItselfAMinuteAfterTheLastScriptLine) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "idle.script";
  const std::string trace = dir + "idle.trace";
  std::ofstream(script) << "# nothing but a comment\n1000 snap " << dir << "idle.png\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " ZINDREL_TRACE=" + trace +
                              " " + TRACE_PROBE;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string lines = ReadFile(trace);
  EXPECT_NE(lines.find("61000.0"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" quit\n"), std::string::npos);
}

TEST(HeadlessRun, ABadScriptIsRefusedWithItsLine) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "bad.script";
  std::ofstream(script) << "10 dance\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " " + TRACE_PROBE +
                              " 2>" + dir + "bad.err";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_NE(ReadFile(dir + "bad.err").find("line 1: unknown verb 'dance'"), std::string::npos);
}

// The machine's own files: one that cannot be written in full (a full
// disk) is said on standard error and ends the program with status 3; one
// that would overwrite the script, or a folder as the script, is refused
// before anything is written.
TEST(HeadlessRun, TheMachinesOwnFilesAreWholeOrSaidToBeLost) {
  const std::string dir = ::testing::TempDir() + "own_files/";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "folder");
  const std::string script = dir + "run.script";
  const std::string script_text = "100 press a\n150 release a\n300 quit\n";
  std::filesystem::create_symlink(script, dir + "link.script");
  std::ofstream(dir + "snap.script") << "100 snap " << dir << "t.png\n300 quit\n";
  std::ofstream(dir + "long.script") << "100 " << std::string(70000, 'x') << "\n";
  std::ofstream(dir + "late.script") << "9223372036800 quit\n";
  std::filesystem::create_directories(dir + "fifo_home/zindrel");
  ASSERT_EQ(mkfifo((dir + "fifo_home/zindrel/settings").c_str(), 0600), 0);
  std::filesystem::create_directories(dir + "folder_home/zindrel/settings");
  struct Case {
    const char* name;
    std::string settings;
    const char* program;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"the trace on a full disk", "ZINDREL_TRACE=/dev/full", TRACE_PROBE, 3, "cannot write the trace /dev/full in full"},
      {"the sound on a full disk", "ZINDREL_WAV=/dev/full", SOUND_PROBE, 3, "cannot write the sound /dev/full in full"},
      {"the recording on a full disk", "ZINDREL_RECORD=/dev/full", TRACE_PROBE " host-keys", 3,
       "cannot write the recording /dev/full in full"},
      {"the trace over the script", "ZINDREL_TRACE=" + script, TRACE_PROBE, 2, "names the script"},
      {"the recording over the script by a link", "ZINDREL_RECORD=" + dir + "link.script", TRACE_PROBE, 2,
       "names the script"},
      {"the sound over the script", "ZINDREL_WAV=" + script, SOUND_PROBE, 2, "names the script"},
      {"a folder as the script", "ZINDREL_SCRIPT=" + dir + "folder", TRACE_PROBE, 2, "cannot read the script"},
      {"all written in full", "ZINDREL_TRACE=" + dir + "t ZINDREL_RECORD=" + dir + "r", TRACE_PROBE " host-keys",
       0, ""},
      {"the trace and the sound in one file", "ZINDREL_TRACE=" + dir + "both ZINDREL_WAV=" + dir + "both",
       SOUND_PROBE, 2, "name one file"},
      {"the recording and the trace in one file by two names",
       "ZINDREL_TRACE=" + dir + "tr ZINDREL_RECORD=" + dir + "folder/../tr", TRACE_PROBE, 2, "name one file"},
      {"a snap over the trace", "ZINDREL_SCRIPT=" + dir + "snap.script ZINDREL_TRACE=" + dir + "t.png", TRACE_PROBE,
       2, "name one file"},
      {"a script with no end", "ZINDREL_SCRIPT=/dev/zero", TRACE_PROBE, 2, "larger than 64 MiB"},
      {"a script line too long", "ZINDREL_SCRIPT=" + dir + "long.script", TRACE_PROBE, 2,
       "line 1 is longer than 64 KiB"},
      {"a time beyond the clock", "ZINDREL_SCRIPT=" + dir + "late.script", TRACE_PROBE, 2,
       "beyond the machine's time range"},
      {"a FIFO as the settings file", "XDG_CONFIG_HOME=" + dir + "fifo_home", TRACE_PROBE, 2, "not a regular file"},
      {"a folder as the settings file", "XDG_CONFIG_HOME=" + dir + "folder_home", TRACE_PROBE, 2,
       "cannot read the settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(script) << script_text;
    const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " " + c.settings + " " +
                                c.program + " 2>" + dir + "err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
    const std::string said = ReadFile(dir + "err");
    if (*c.said) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(ReadFile(script), script_text);
  }
  EXPECT_NE(ReadFile(dir + "r").find("press a"), std::string::npos) << "the recording took the keys";
  EXPECT_FALSE(std::filesystem::exists(dir + "both")) << "refused before anything was written";
}

// Outside text in a message is quoted short, its control bytes escaped: a
// script's line can be anything.
TEST(Script, MessagesQuoteOutsideTextShortAndEscaped) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  const std::string verb = "\x1b[2J" + std::string(10000, 'v');
  ASSERT_FALSE(pc::parse_script("10 " + verb + "\n", events, error));
  EXPECT_NE(error.find("unknown verb '\\x1b[2Jvvv"), std::string::npos) << error;
  EXPECT_LT(error.size(), 160u) << error;
  EXPECT_EQ(error.find('\x1b'), std::string::npos);
}

}  // namespace

namespace {

struct Wav {
  int rate = 0;
  std::vector<std::int16_t> samples;
};

bool read_wav(const std::string& path, Wav& wav) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return false;
  auto u32 = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 2]) << 16 |
                                      static_cast<unsigned char>(bytes[at + 3]) << 24);
  };
  wav.rate = static_cast<int>(u32(24));
  const std::uint32_t size = u32(40);
  if (bytes.size() < 44 + size) return false;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[44 + i]) |
                                                    static_cast<unsigned char>(bytes[45 + i]) << 8));
  }
  return true;
}

// The pitch of a stretch of a square wave, from its rising zero crossings.
double pitch(const Wav& wav, double from_s, double to_s) {
  const auto from = static_cast<std::size_t>(from_s * wav.rate);
  const auto to = static_cast<std::size_t>(to_s * wav.rate);
  int rises = 0;
  for (std::size_t i = from + 1; i < to && i < wav.samples.size(); ++i) {
    if (wav.samples[i - 1] < 0 && wav.samples[i] >= 0) ++rises;
  }
  return rises / (to_s - from_s);
}

TEST(HeadlessRun, KeysAndTheSpeakerReachTheTraceAndTheSound) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "sound.script";
  const std::string trace = dir + "sound.trace";
  const std::string wav_path = dir + "sound.wav";
  std::ofstream(script) << "100 press a\n150 release a\n200 press left\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " ZINDREL_TRACE=" + trace +
                              " ZINDREL_WAV=" + wav_path + " " + SOUND_PROBE;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string lines = ReadFile(trace);
  const char* expected[] = {"100.0", " key 0x1e\n", " speaker 440.1\n", " key 0x9e\n", "200.0", " key 0xe0\n",
                            " key 0x4b\n", " speaker 1000.2\n", " speaker off\n", " end\n"};
  std::size_t at = 0;
  for (const char* line : expected) {
    const std::size_t found = lines.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing, in order: " << line << "\nin:\n" << lines;
    at = found;
  }
  Wav wav;
  ASSERT_TRUE(read_wav(wav_path, wav));
  // The tones start at the key (about 100 ms) and last 500 and 300 ms.
  EXPECT_NEAR(pitch(wav, 0.15, 0.55), 440.1, 5.0);
  EXPECT_NEAR(pitch(wav, 0.65, 0.85), 1000.2, 10.0);
  EXPECT_EQ(pitch(wav, 0.92, 0.99), 0.0);
}

// Through a pipe the sound cannot have its length written at the end: it
// starts with a streaming header claiming the most there can be, and nothing
// is added after the samples.
TEST(HeadlessRun, TheSoundThroughAPipeHasOneStreamingHeader) {
  const std::string dir = ::testing::TempDir();
  const std::string script = dir + "pipe.script";
  const std::string wav_path = dir + "pipe.wav";
  std::ofstream(script) << "100 press a\n150 release a\n200 press left\n";
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " ZINDREL_WAV=/dev/stdout " +
                              SOUND_PROBE + " | cat > " + wav_path;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string bytes = ReadFile(wav_path);
  ASSERT_GT(bytes.size(), 44u + 44100u);  // a second of sound at the least
  const auto u32 = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
  };
  EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
  EXPECT_EQ(u32(4), 0xFFFFFFFFu);
  EXPECT_EQ(u32(40), 0xFFFFFFFFu - 36);
  EXPECT_EQ(bytes.find("RIFF", 4), std::string::npos) << "no second header";
  EXPECT_EQ(bytes.size() % 2, 0u);
}

}  // namespace
