// The capture: the game run headless into a video, read back by FFmpeg's own
// tools and held against the run's snaps, sound and trace.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/capture_canvas.h"
#include "support/child.h"
#include "support/files.h"
#include "support/game.h"
#include "support/png.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFrameMs = 1000.0 * pc::kFrameTicksNum / pc::kFrameTicksDen;

// A command's standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// What ffprobe says of the file: its streams as "type codec", the length of
// each and of the whole.
struct Probe {
  std::vector<std::string> streams;
  std::vector<double> stream_seconds;
  double seconds = -1;
};

// "12.5", or Matroska's "00:00:12.500000000".
double Seconds(const std::string& text) {
  double seconds = 0;
  std::istringstream parts(text);
  for (std::string part; std::getline(parts, part, ':');) seconds = seconds * 60 + std::strtod(part.c_str(), nullptr);
  return seconds;
}

Probe ProbeFile(const fs::path& file) {
  Probe probe;
  const std::string out =
      Output(std::string(FFPROBE_BIN) + " -v error -show_entries stream=codec_type,codec_name,duration:stream_tags=DURATION" +
             " -show_entries format=duration -of compact=p=0:nk=0 " + Quoted(file));
  for (const std::string& line : Lines(out)) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string field; std::getline(words, field, '|');) {
      const auto equals = field.find('=');
      if (equals != std::string::npos) fields[field.substr(0, equals)] = field.substr(equals + 1);
    }
    if (fields.count("codec_type")) {
      probe.streams.push_back(fields["codec_type"] + " " + fields["codec_name"]);
      // Matroska keeps each stream's length in a tag, MP4 in the stream.
      probe.stream_seconds.push_back(Seconds(fields.count("tag:DURATION") ? fields["tag:DURATION"] : fields["duration"]));
    } else if (fields.count("duration")) {
      probe.seconds = Seconds(fields["duration"]);
    }
  }
  return probe;
}

// The VGA frames the file's pictures start at, in order (each stands until
// the next): from their packets' timestamps (one a picture, none held back).
std::vector<long> PictureFrames(const fs::path& file) {
  std::vector<long> frames;
  const std::string out = Output(std::string(FFPROBE_BIN) + " -v error -select_streams v -show_entries " +
                                 "packet=pts_time -of csv=p=0 " + Quoted(file));
  for (const std::string& line : Lines(out)) frames.push_back(std::lround(std::strtod(line.c_str(), nullptr) * 1000 / kFrameMs));
  return frames;
}

// The file's pictures of the given numbers (in the file's order), as RGB.
std::vector<Image> Pictures(const fs::path& file, const std::vector<std::size_t>& numbers) {
  std::string select;
  for (const std::size_t n : numbers) select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(n) + ")");
  const std::string raw = Output(std::string(FFMPEG_BIN) + " -v error -i " + Quoted(file) + " -map 0:v -vf \"select='" +
                                 select + "'\" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  std::vector<Image> pictures;
  const std::size_t size = 3u * pc::kCaptureWidth * pc::kCaptureHeight;
  for (std::size_t at = 0; at + size <= raw.size(); at += size) {
    pictures.push_back(Image{pc::kCaptureWidth, pc::kCaptureHeight,
                             std::vector<std::uint8_t>(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                                       raw.begin() + static_cast<std::ptrdiff_t>(at + size))});
  }
  return pictures;
}

// How far back in time the file's packets go at most, in the order they lie
// in the file (a player reads them so).
double LargestStepBack(const fs::path& file) {
  std::vector<std::pair<long, double>> packets;  // where, when
  const std::string out = Output(std::string(FFPROBE_BIN) + " -v error -show_entries packet=pos,pts_time -of csv=p=0 " +
                                 Quoted(file));
  for (const std::string& line : Lines(out)) {
    const auto comma = line.find(',');
    if (comma != std::string::npos) {
      packets.emplace_back(std::strtol(line.c_str() + comma + 1, nullptr, 10), std::strtod(line.c_str(), nullptr));
    }
  }
  std::sort(packets.begin(), packets.end());
  double latest = 0, step = 0;
  for (const auto& [where, when] : packets) {
    step = std::max(step, latest - when);
    latest = std::max(latest, when);
  }
  return packets.empty() ? -1 : step;
}

// The pictures the file shows at those moments (ms, in order), read in one
// pass.
std::vector<Image> PicturesAt(const fs::path& file, const std::vector<double>& moments) {
  const std::vector<long> frames = PictureFrames(file);
  std::vector<std::size_t> numbers;
  for (const double ms : moments) {
    const auto frame = static_cast<long>(ms / kFrameMs);
    std::size_t number = 0;
    while (number + 1 < frames.size() && frames[number + 1] <= frame) ++number;
    numbers.push_back(number);
  }
  // One picture may stand at several moments: each is read once.
  std::vector<std::size_t> distinct = numbers;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::vector<Image> read = Pictures(file, distinct);
  std::vector<Image> pictures;
  for (const std::size_t number : numbers) {
    const auto at = std::find(distinct.begin(), distinct.end(), number) - distinct.begin();
    pictures.push_back(static_cast<std::size_t>(at) < read.size() ? read[static_cast<std::size_t>(at)] : Image{});
  }
  return pictures;
}

// The script's moment, to the microsecond, at which the frame after `ms`
// begins: a snap then is taken as that frame's picture is.
std::string FrameStartAfter(double ms) {
  const auto frame = static_cast<long long>(std::ceil(ms / kFrameMs));
  const long long ns = std::llround(static_cast<double>(frame) * kFrameMs * 1e6);
  const long long us = (ns + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", us / 1000, us % 1000);
  return text;
}

// A snap as the video's canvas shows it: as large as whole steps let it be
// (the same across and down), in the middle, black around it.
Image OnCanvas(const Image& snap) {
  Image canvas{pc::kCaptureWidth, pc::kCaptureHeight,
               std::vector<std::uint8_t>(3u * pc::kCaptureWidth * pc::kCaptureHeight, 0)};
  if (snap.width <= 0 || snap.height <= 0) return canvas;
  const int step = std::min(pc::kCaptureWidth / snap.width, pc::kCaptureHeight / snap.height);
  const int left = (pc::kCaptureWidth - snap.width * step) / 2;
  const int top = (pc::kCaptureHeight - snap.height * step) / 2;
  for (int y = 0; y < snap.height * step; ++y) {
    for (int x = 0; x < snap.width * step; ++x) {
      const Rgb c = At(snap, x / step, y / step);
      const std::size_t i = 3u * (static_cast<std::size_t>(top + y) * pc::kCaptureWidth + left + x);
      canvas.rgb[i] = c.r, canvas.rgb[i + 1] = c.g, canvas.rgb[i + 2] = c.b;
    }
  }
  return canvas;
}

double Psnr(const Image& a, const Image& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) squares += std::pow(a.rgb[i] - b.rgb[i], 2);
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.rgb.size()) / squares);
}

std::string Samples(const fs::path& file) {
  return Output(std::string(FFMPEG_BIN) + " -v error -i " + Quoted(file) + " -map 0:a -f s16le -");
}

struct GameRun {
  int status = -1;
  std::vector<std::string> trace;
  std::string error;
};

GameRun RunGame(const fs::path& dir, const Env& env) {
  Env all = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"XDG_CONFIG_HOME", dir.string()}};
  all.insert(all.end(), env.begin(), env.end());
  const int status = Child(StartIn(dir, GameProgram(), all)).wait();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Lines(ReadFile(dir / "run.trace")),
          ReadFile(dir / "run.err")};
}

// Moments of the trace's snap lines, by file.
std::map<std::string, double> SnapMoments(const std::vector<std::string>& trace) {
  std::map<std::string, double> moments;
  for (const std::string& line : trace) {
    if (Event(line).rfind("snap ", 0) == 0) moments[Event(line).substr(5)] = Time(line);
  }
  return moments;
}

// The start-up, the title standing still for some twelve seconds, the
// credits, and the first seconds of level 1's route; with snaps (in text
// mode, in graphics and in the middle of play, each as a frame begins) or
// without them.
std::string LevelOneScript(double route_ms, bool snaps) {
  const double start = 30000 + 513 * kFrameMs + 100;  // the level's first pass, as the playthrough has it
  std::ostringstream script;
  script << "20000 press enter\n20050 release enter\n30000 press enter\n30050 release enter\n";
  if (snaps) {
    script << FrameStartAfter(7000) << " snap startup.png\n" << FrameStartAfter(12000) << " snap title.png\n"
           << FrameStartAfter(start - 50) << " snap level.png\n";
    for (const double ms : {2100.0, 4567.0, route_ms - 100}) {
      script << FrameStartAfter(start + ms) << " snap play" << ms << ".png\n";
    }
  }
  for (std::string line : Lines(ReadFile(fs::path(ROUTES_DIR) / "level1.script"))) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    double ms = 0;
    std::string rest;
    if (!(words >> ms) || ms > route_ms) continue;
    std::getline(words, rest);
    script << start + ms << rest << "\n";
  }
  script << start + route_ms << " quit\n";
  return script.str();
}

std::vector<std::string> WithoutSnaps(std::vector<std::string> trace) {
  std::erase_if(trace, [](const std::string& line) { return Event(line).rfind("snap ", 0) == 0; });
  return trace;
}

// The run captured is played again with snaps (which change nothing else):
// the video's picture at each snap's moment is that snap, to the pixel,
// though the capture's own run had no event there to stop at.
TEST(Capture, TheLosslessVideoIsTheRunsPicturesAndSoundAndLeavesTheRunAsItIs) {
  const fs::path dir = GameFolder("capture_level1");
  std::ofstream(dir / "run.script") << LevelOneScript(8000, false);
  const GameRun plain = RunGame(dir, {{"ZINDREL_TRACE", "run.trace"}});
  const GameRun run = RunGame(dir, {{"ZINDREL_TRACE", "run.trace"}, {"ZINDREL_WAV", "run.wav"}, {"ZINDREL_CAPTURE", "run.mkv"}});
  ASSERT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.trace, plain.trace) << "the capture changed the run";
  ASSERT_GE(run.trace.size(), 2u);
  std::ofstream(dir / "run.script") << LevelOneScript(8000, true);
  const GameRun snapped = RunGame(dir, {{"ZINDREL_TRACE", "snaps.trace"}});
  const std::vector<std::string> snapped_trace = Lines(ReadFile(dir / "snaps.trace"));
  EXPECT_EQ(WithoutSnaps(snapped_trace), run.trace) << "the snaps changed the run";

  const Probe probe = ProbeFile(dir / "run.mkv");
  EXPECT_EQ(probe.streams, (std::vector<std::string>{"video ffv1", "audio flac"}));
  const double machine_ms = Time(run.trace.back());
  EXPECT_NEAR(probe.seconds * 1000, machine_ms, kFrameMs);
  for (const double seconds : probe.stream_seconds) EXPECT_NEAR(seconds * 1000, machine_ms, kFrameMs);
  // Through the still title too, pictures and sound lie in the file in time
  // order (the muxer interleaves them to the sound's frames).
  EXPECT_GE(LargestStepBack(dir / "run.mkv"), 0);
  EXPECT_LT(LargestStepBack(dir / "run.mkv"), 0.5) << "seconds";

  const std::map<std::string, double> snaps = SnapMoments(snapped_trace);
  ASSERT_EQ(snaps.size(), 6u);
  std::vector<double> moments;
  for (const auto& [snap, ms] : snaps) moments.push_back(ms);
  std::sort(moments.begin(), moments.end());
  const std::vector<Image> pictures = PicturesAt(dir / "run.mkv", moments);
  ASSERT_EQ(pictures.size(), moments.size());
  for (const auto& [snap, ms] : snaps) {
    SCOPED_TRACE(snap);
    const Image expected = OnCanvas(ReadPng(dir / snap));
    const Image& got = pictures[static_cast<std::size_t>(std::find(moments.begin(), moments.end(), ms) - moments.begin())];
    ASSERT_EQ(got.rgb.size(), expected.rgb.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < got.rgb.size(); i += 3) differ += got.rgb[i] != expected.rgb[i] ||
                                                                  got.rgb[i + 1] != expected.rgb[i + 1] ||
                                                                  got.rgb[i + 2] != expected.rgb[i + 2];
    EXPECT_EQ(differ, 0u) << "pixels that differ from the snap";
  }

  // The text screen's cursor blinks every 8 frames, in the start-up's long
  // waits too: each turn is a picture of its own, at its own frame.
  const std::vector<long> frames = PictureFrames(dir / "run.mkv");
  double graphics_ms = 0;
  for (const std::string& line : run.trace) {
    if (Event(line) == "mode 0x13" && graphics_ms == 0) graphics_ms = Time(line);
  }
  ASSERT_GT(graphics_ms, 1000);
  for (long turn = 8; static_cast<double>(turn) * kFrameMs < graphics_ms; turn += 8) {
    EXPECT_NE(std::find(frames.begin(), frames.end(), turn), frames.end()) << "the blink turn at frame " << turn;
  }

  const std::string wav = ReadFile(dir / "run.wav");
  ASSERT_GT(wav.size(), 44u);
  const std::string sound = Samples(dir / "run.mkv");
  EXPECT_EQ(sound.size(), wav.size() - 44) << "samples";
  EXPECT_TRUE(sound == wav.substr(44)) << "the sound differs from the WAV";
  bool sounded = false;
  for (const std::string& line : run.trace) sounded = sounded || Event(line).rfind("speaker ", 0) == 0;
  EXPECT_TRUE(sounded) << "the run must sound for the sound to be checked";
}

// The lossy containers: they play, last as long as the run, and a picture in
// the middle of the run is close to its snap.
TEST(Capture, TheLossyVideosPlayAtTheRunsLengthCloseToItsPictures) {
  const struct {
    const char* file;
    std::vector<std::string> streams;
  } cases[] = {
      {"run.webm", {"video vp9", "audio opus"}},
      {"run.mp4", {"video h264", "audio aac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path dir = GameFolder(std::string("capture_") + c.file);
    std::ofstream(dir / "run.script") << FrameStartAfter(7000) << " snap startup.png\n"
                                      << FrameStartAfter(12000) << " snap title.png\n12500 quit\n";
    const GameRun run = RunGame(dir, {{"ZINDREL_TRACE", "run.trace"}, {"ZINDREL_CAPTURE", c.file}});
    ASSERT_EQ(run.status, 0) << run.error;
    const Probe probe = ProbeFile(dir / c.file);
    EXPECT_EQ(probe.streams, c.streams);
    ASSERT_GE(run.trace.size(), 1u);
    EXPECT_NEAR(probe.seconds * 1000, Time(run.trace.back()), kFrameMs);
    for (const double seconds : probe.stream_seconds) EXPECT_NEAR(seconds * 1000, Time(run.trace.back()), kFrameMs);
    for (const auto& [snap, ms] : SnapMoments(run.trace)) {
      const std::vector<Image> pictures = PicturesAt(dir / c.file, {ms});
      ASSERT_EQ(pictures.size(), 1u);
      EXPECT_GE(Psnr(pictures[0], OnCanvas(ReadPng(dir / snap))), 35.0) << snap;
    }
  }
}

// What cannot be captured is said in one line, before anything runs where
// it can be told then; a file lost on the way is said, gone, and the run's
// status says so.
TEST(Capture, AFileThatCannotBeWrittenIsSaidInOneLineAndLeavesNothingHalfWritten) {
  const struct {
    const char* name;
    Env env;
    int status;
    const char* said;
    const char* gone;  // a file that must not be left
    const char* kept;  // one that must stay as it was
  } cases[] = {
      {"no container for the name, said before the trace is written over",
       {{"ZINDREL_CAPTURE", "run.avi"}, {"ZINDREL_TRACE", "old.trace"}}, 2, "must end in .mkv", "run.avi",
       "old.trace"},
      {"the trace's file", {{"ZINDREL_CAPTURE", "run.mkv"}, {"ZINDREL_TRACE", "./run.mkv"}}, 2, "name one file",
       "run.mkv", ""},
      {"the script", {{"ZINDREL_CAPTURE", "run.script.mkv"}, {"ZINDREL_SCRIPT", "run.script.mkv"}}, 2,
       "names the script", "", "run.script.mkv"},
      {"a picture of the game's", {{"ZINDREL_CAPTURE", "./SLD1.DAT"}}, 2, "the program's own file", "", "SLD1.DAT"},
      {"no such folder", {{"ZINDREL_CAPTURE", "no/such/run.mkv"}}, 3,
       "cannot write the video no/such/run.mkv (No such file or directory)", "", ""},
      {"a link to no such folder, said before the trace is written over",
       {{"ZINDREL_CAPTURE", "nowhere.mkv"}, {"ZINDREL_TRACE", "old.trace"}}, 3,
       "cannot write the video nowhere.mkv (No such file or directory)", "", "old.trace"},
      {"a full device", {{"ZINDREL_CAPTURE", "full.mkv"}}, 3,
       "cannot write the video full.mkv in full (No space left on device)", "", ""},
      {"the disk full on the way", {{"ZINDREL_CAPTURE", "run.mkv"}}, 3,
       "cannot write the video run.mkv in full (File too large)", "run.mkv", ""},
      // The video goes, and the user's link to it stays.
      {"through a link, the disk full on the way", {{"ZINDREL_CAPTURE", "link.mkv"}}, 3,
       "cannot write the video link.mkv in full (File too large)", "real.mkv", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = GameFolder("capture_fault_" + std::to_string(&c - cases));
    std::ofstream(dir / "run.script") << "9000 quit\n";
    std::ofstream(dir / "run.script.mkv") << "9000 quit\n";
    std::ofstream(dir / "old.trace") << "an earlier run's\n";
    fs::create_symlink("/dev/full", dir / "full.mkv");
    fs::create_symlink("no/such/run.mkv", dir / "nowhere.mkv");
    fs::create_symlink("real.mkv", dir / "link.mkv");
    const std::string kept = *c.kept ? ReadFile(dir / c.kept) : "";
    Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"XDG_CONFIG_HOME", dir.string()}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    // The disk full after 64 KiB: the system's limit of a file's size.
    const bool limited = std::string(c.name).ends_with("the disk full on the way");
    const pid_t pid = limited ? StartIn(dir, "/bin/bash", env,
                                        {"-c", "ulimit -f 64; trap '' XFSZ; exec \"$0\"", GameProgram()})
                              : StartIn(dir, GameProgram(), env);
    const int status = Child(pid).wait();
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
    const std::string error = ReadFile(dir / "run.err");
    EXPECT_EQ(Lines(error).size(), 1u) << error;
    EXPECT_EQ(error.rfind("zindrel: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
    if (*c.gone) {
      EXPECT_FALSE(fs::exists(dir / c.gone)) << "left half written";
    }
    if (*c.kept) {
      EXPECT_EQ(ReadFile(dir / c.kept), kept) << "written over";
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.mkv")) << "the user's link went";
  }
}

// Ctrl+C twice in a row ends the run at once, the second while the video
// is still being finished: what is left is a whole video or none.
TEST(Capture, ASecondStopWhileTheVideoEndsLeavesNoneCutOff) {
  for (const int gap_ms : {0, 20, 60}) {
    SCOPED_TRACE(gap_ms);
    const fs::path dir = GameFolder("capture_stopped_twice_" + std::to_string(gap_ms));
    std::ofstream(dir / "run.script") << "600000 quit\n";
    const Env env = {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}, {"ZINDREL_CAPTURE", "run.mp4"},
                     {"XDG_CONFIG_HOME", dir.string()}};
    Child game(StartIn(dir, GameProgram(), env));
    const auto until = Child::Clock::now() + std::chrono::seconds(30);
    const auto written = [&] {
      std::error_code error;
      const std::uintmax_t size = fs::file_size(dir / "run.mp4", error);
      return error ? 0 : size;
    };
    while (written() < 200000 && Child::Clock::now() < until) usleep(10000);
    ASSERT_LT(Child::Clock::now(), until) << "no video written";
    ::kill(game.pid(), SIGINT);
    usleep(static_cast<useconds_t>(gap_ms) * 1000);
    ::kill(game.pid(), SIGINT);
    const int status = game.wait();
    if (WIFSIGNALED(status)) {
      EXPECT_FALSE(fs::exists(dir / "run.mp4")) << "a video cut off was left";
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir / "run.err");
      EXPECT_GT(ProbeFile(dir / "run.mp4").seconds, 0) << "the video left does not play";
    }
  }
}

// The name is a file's, whatever FFmpeg would read in it as an address of
// its own: a file of that very name is written, and no other.
TEST(Capture, TheNameIsAFilesNameAndNothingElse) {
  const char* const names[] = {"file:other.mkv", "pipe:1.mkv", "12:30.mkv"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const char* const name = names[i];
    SCOPED_TRACE(name);
    const fs::path dir = GameFolder("capture_name_" + std::to_string(i));
    std::ofstream(dir / "run.script") << "2000 quit\n";
    std::ofstream(dir / "other.mkv") << "another file\n";
    const GameRun run = RunGame(dir, {{"ZINDREL_CAPTURE", name}});
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(ProbeFile(dir / name).streams, (std::vector<std::string>{"video ffv1", "audio flac"}));
    EXPECT_EQ(ReadFile(dir / "other.mkv"), "another file\n");
  }
}

}  // namespace
