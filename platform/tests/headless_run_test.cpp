// Headless runs of the machine's probes as a user's batch run would start
// them, checked through the machine's own files: the trace, the snaps, the
// sound, and what is refused or said lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/script.h"
#include "platform/text_lines.h"
#include "support/files.h"

namespace {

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
  EXPECT_NE(ReadFile(dir + "snaps.err").find("zindrel: cannot write the snap " + dir +
                                                  "no/such/folder.png (No such file or directory)\n"),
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

// A script from a FIFO whose writer comes only after the run has started
// is waited for, not read as an empty one.
TEST(HeadlessRun, AScriptFromAFifoWaitsForItsWriter) {
  const std::string dir = ::testing::TempDir();
  const std::string fifo = dir + "late.fifo";
  const std::string trace = dir + "late.trace";
  std::remove(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Late: a run that did not wait has read its script, empty, by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Without blocking, again and again until the run has the FIFO open
    // (a loaded machine starts it late); never, where it has gone.
    int fd = -1;
    for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fd, 0) << "the run does not read the FIFO";
    EXPECT_EQ(write(fd, "100 quit\n", 9), 9);
    close(fd);
  });
  // Bounded, should the writer never come.
  const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + fifo + " ZINDREL_TRACE=" + trace +
                              " timeout 60 " + TRACE_PROBE;
  EXPECT_EQ(std::system(command.c_str()), 0);
  writer.join();
  const std::vector<std::string> lines = Lines(ReadFile(trace));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "100.000 end");
  std::remove(fifo.c_str());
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
  std::filesystem::create_directories(dir + "link_home/zindrel");
  std::filesystem::create_symlink(dir + "no/such/settings", dir + "link_home/zindrel/settings");
  std::filesystem::create_directories(dir + "line\nhome/zindrel");
  std::ofstream(dir + "line\nhome/zindrel/settings") << "scale = 99\n";
  std::ofstream(dir + "kept.trace") << "an earlier run's\n";
  struct Case {
    const char* name;
    std::string settings;
    const char* program;
    int status;
    std::string said;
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
      {"the sound in no folder, said before the trace is written over",
       "ZINDREL_TRACE=" + dir + "kept.trace ZINDREL_WAV=" + dir + "no/such.wav", SOUND_PROBE, 3,
       "cannot write the sound " + dir + "no/such.wav (No such file or directory)"},
      {"the recording a folder", "ZINDREL_RECORD=" + dir + "folder", TRACE_PROBE, 3, "(Is a directory)"},
      {"a script with no end", "ZINDREL_SCRIPT=/dev/zero", TRACE_PROBE, 2, "larger than 64 MiB"},
      {"a script line too long", "ZINDREL_SCRIPT=" + dir + "long.script", TRACE_PROBE, 2,
       "line 1 is longer than 64 KiB"},
      {"a time beyond the clock", "ZINDREL_SCRIPT=" + dir + "late.script", TRACE_PROBE, 2,
       "beyond the machine's time range"},
      {"a FIFO as the settings file", "XDG_CONFIG_HOME=" + dir + "fifo_home", TRACE_PROBE, 2, "not a regular file"},
      {"a folder as the settings file", "XDG_CONFIG_HOME=" + dir + "folder_home", TRACE_PROBE, 2,
       "zindrel: cannot read the settings file"},
      {"a link that leads nowhere as the settings file", "XDG_CONFIG_HOME=" + dir + "link_home", TRACE_PROBE, 2,
       "settings (a link that leads nowhere)"},
      {"a line break in the trace's name", "ZINDREL_TRACE='" + dir + "no\nsuch/t'", TRACE_PROBE, 3,
       "no\\x0asuch/t' (No such file or directory)"},
      {"a line break in the script's name", "ZINDREL_SCRIPT='" + dir + "no\nsuch'", TRACE_PROBE, 2,
       "no\\x0asuch' ("},
      {"a line break in the settings file's name", "XDG_CONFIG_HOME='" + dir + "line\nhome'", TRACE_PROBE, 2,
       "line\\x0ahome/zindrel/settings' line 1, scale: '99'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(script) << script_text;
    const std::string command = "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=" + script + " " + c.settings + " " +
                                c.program + " 2>" + dir + "err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status);
    const std::string said = ReadFile(dir + "err");
    if (!c.said.empty()) {
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    } else {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(ReadFile(script), script_text);
  }
  EXPECT_NE(ReadFile(dir + "r").find("press a"), std::string::npos) << "the recording took the keys";
  EXPECT_FALSE(std::filesystem::exists(dir + "both")) << "refused before anything was written";
  EXPECT_EQ(ReadFile(dir + "kept.trace"), "an earlier run's\n") << "written over by a run that could not start";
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

// A file's name stands in a message as it is, unless something in it
// would break the line, move the terminal or end its quotes: then whole,
// in quotes, those bytes escaped.
TEST(Script, AFilesNameIsShownAsItIsOrQuotedWhole) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"run.trace", "run.trace"},
      {"Bilder/\xc3\x9c" "ber.png", "Bilder/\xc3\x9c" "ber.png"},  // UTF-8 letters
      {"a\\b c", "a\\b c"},
      {"no\nsuch/" + std::string(100, 'x'), "'no\\x0asuch/" + std::string(100, 'x') + "'"},
      {"q'\n' (No such file)", "'q\\x27\\x0a\\x27 (No such file)'"},
      {"\xc2\x9b" "2J", "'\\xc2\\x9b2J'"},  // the terminal's one-byte escape, as UTF-8
      {"\xff.bmp", "'\\xff.bmp'"},
      {"\xc3", "'\\xc3'"},  // cut off
  };
  for (const auto& c : cases) EXPECT_EQ(pc::shown_name(c.name), c.shown) << c.name;
}

}  // namespace
