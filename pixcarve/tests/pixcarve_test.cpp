// PIXCARVE end to end: the program run headless on fixtures, its standard
// output going to a file, as a script would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_pixcarve.h"
#include "support/child.h"
#include "support/png.h"

namespace {

const std::string kFull = "[********************]";
const std::string kUsage =
    "Программа \"разбирает\" 256-ти цветовой файл .BMP по кусочкам.\n"
    "Формат запуска: PIXCARVE [bmpfile]\n"
    "\n"
    "На выходе:\n"
    "  bmpfile.spr - изображение в формате спрайта.\n"
    "                Первые два слова - ширина и высота спрайта.\n"
    "  bmpfile.pal - палитра для изображения.\n"
    "\n"
    "Рекомендуется для использования в режиме 320x200x256 или в X-Mode.\n"
    "\n";
const std::string kSame = "Ошибка: исходный и выходной файлы имеют одно и тоже имя.";
const std::string kSameNames = "Ошибка: Имена исходного файла и выходного совпадают.";
const std::string kReadError = "Ошибка чтения файла.\n";
const std::string kNoMemory = "ОШИБКА: Недостаточно памяти.\n";
const std::string kCannotCreate = "Ошибка создания выходного файла. Возможно, на диске нет места";
const std::string kSuccess =
    Lines({kFull + "100% sprite complete.", kFull + "100% palette complete.", "Операция прошла успешно."});

// The two files a picture must give: its size high byte first and its pixels;
// its colour table as red, green, blue.
std::vector<std::uint8_t> SpriteOf(const BmpFixture& s) {
  std::vector<std::uint8_t> bytes(4 + s.pixels.size());
  bytes[0] = static_cast<std::uint8_t>(s.width >> 8);
  bytes[1] = static_cast<std::uint8_t>(s.width);
  bytes[2] = static_cast<std::uint8_t>(s.height >> 8);
  bytes[3] = static_cast<std::uint8_t>(s.height);
  std::copy(s.pixels.begin(), s.pixels.end(), bytes.begin() + 4);
  return bytes;
}

std::vector<std::uint8_t> PaletteOf(const BmpFixture& s) {
  std::vector<std::uint8_t> bytes;
  for (const auto& c : s.colours) bytes.insert(bytes.end(), c.begin(), c.end());
  return bytes;
}

void Write(const TempDir& dir, const std::string& name, const BmpFixture& pic) {
  WriteBytes(dir / name, BmpBytes(pic));
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> setup;
  std::string args;
  std::string out;
  int status;
  std::function<void(const TempDir&)> check;
  std::string env = "ZINDREL_VIDEO=headless";
  std::string err = "";  // what the standard error gets
};

// Each case in a fresh folder: what the program says, its status, its files.
template <std::size_t N>
void RunCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.setup(dir);
    const Result r = RunProgram(dir, c.args, c.env);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    c.check(dir);
  }
}

void NoOutputs(const TempDir& dir) {
  EXPECT_FALSE(Exists(dir / "PIC.SPR"));
  EXPECT_FALSE(Exists(dir / "PIC.PAL"));
}

void Converted(const TempDir& dir, const BmpFixture& pic) {
  EXPECT_EQ(ReadBytes(dir / "PIC.SPR"), SpriteOf(pic));
  EXPECT_EQ(ReadBytes(dir / "PIC.PAL"), PaletteOf(pic));
}

TEST(Pixcarve, MessagesStatusesAndFiles) {
  const BmpFixture screen = CountingPicture(320, 200);
  const BmpFixture one = CountingPicture(1, 1);
  const BmpFixture small = CountingPicture(4, 3);
  const BmpFixture controls = Changed(CountingPicture(2, 1), [](BmpFixture& s) { s.pixels = {10, 26}; });
  const BmpFixture entry1 = Changed(small, [](BmpFixture& s) { s.colours[1] = {0, 128, 255}; });
  const BmpFixture largest = CountingPicture(255, 257);
  const auto writes = [](const char* name, const BmpFixture& pic) {
    return [=](const TempDir& dir) { Write(dir, name, pic); };
  };
  const Case cases[] = {
      {"no argument: the usage text", [](const TempDir&) {}, "", kUsage, 0, NoOutputs},
      {"a missing file", [](const TempDir&) {}, "PIC.BMP", "Ошибка: файл не найден.\n", 1, NoOutputs},
      {"a folder of the name", [](const TempDir& d) { std::filesystem::create_directory(d / "PIC.BMP"); }, "PIC.BMP",
       "Ошибка: файл не найден.\n", 1, NoOutputs},
      {"not a BMP", [](const TempDir& d) { WriteBytes(d / "PIC.BMP", {'h', 'e', 'l', 'l', 'o'}); }, "PIC.BMP",
       kReadError, 1, NoOutputs},
      {"24 bits a pixel", writes("PIC.BMP", Changed(small, [](BmpFixture& s) { s.bit_count = 24; })), "PIC.BMP",
       kReadError, 1, NoOutputs},
      {"width 1000", writes("PIC.BMP", CountingPicture(1000, 1)), "PIC.BMP", kReadError, 1, NoOutputs},
      {"top row first", writes("PIC.BMP", CountingPicture(4, -3)), "PIC.BMP", kReadError, 1, NoOutputs},
      {"no pixels", writes("PIC.BMP", CountingPicture(0, 5)), "PIC.BMP", kNoMemory, 1, NoOutputs},
      {"65536 pixels", writes("PIC.BMP", CountingPicture(256, 256)), "PIC.BMP", kNoMemory, 1, NoOutputs},
      {"65535 pixels", writes("PIC.BMP", largest), "PIC.BMP", kSuccess, 0,
       [&](const TempDir& d) { Converted(d, largest); }},
      {"320 x 200", writes("PIC.BMP", screen), "PIC.BMP", kSuccess, 0,
       [&](const TempDir& d) {
         const std::vector<std::uint8_t> sprite = ReadBytes(d / "PIC.SPR");
         ASSERT_EQ(sprite.size(), 64004u);
         EXPECT_EQ(std::vector<std::uint8_t>(sprite.begin(), sprite.begin() + 4),
                   (std::vector<std::uint8_t>{0x01, 0x40, 0x00, 0xC8}));
         EXPECT_EQ(ReadBytes(d / "PIC.PAL").size(), 768u);
         Converted(d, screen);
       }},
      {"1 x 1: one pair of stars, the completion at the fourth place", writes("PIC.BMP", one), "PIC.BMP",
       Lines({"[** 100% sprite complete.", kFull + "100% palette complete.", "Операция прошла успешно."}), 0,
       [&](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), (std::vector<std::uint8_t>{0, 1, 0, 1, one.pixels[0]}));
         Converted(d, one);
       }},
      {"pixels 10 and 26 as single bytes, two pairs of stars", writes("PIC.BMP", controls), "PIC.BMP",
       Lines({"[**** 100% sprite complete.", kFull + "100% palette complete.", "Операция прошла успешно."}), 0,
       [](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), (std::vector<std::uint8_t>{0, 2, 0, 1, 10, 26}));
       }},
      {"palette entry 1 as red, green, blue", writes("PIC.BMP", entry1), "PIC.BMP", kSuccess, 0,
       [](const TempDir& d) {
         const std::vector<std::uint8_t> pal = ReadBytes(d / "PIC.PAL");
         ASSERT_EQ(pal.size(), 768u);
         EXPECT_EQ(std::vector<std::uint8_t>(pal.begin() + 3, pal.begin() + 6),
                   (std::vector<std::uint8_t>{0, 128, 255}));
       }},
      {"a name without a dot", writes("pic", small), "pic", kSuccess, 0,
       [&](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "pic.SPR"), SpriteOf(small));
         EXPECT_EQ(ReadBytes(d / "pic.PAL"), PaletteOf(small));
       }},
      {"a second argument changes nothing", writes("PIC.BMP", small), "PIC.BMP OTHER.BMP", kSuccess, 0,
       [&](const TempDir& d) {
         Converted(d, small);
         EXPECT_FALSE(Exists(d / "OTHER.SPR"));
       }},
      {"PIC.SPR as input writes nothing", writes("PIC.SPR", small), "PIC.SPR", Lines({kSame, "", kSameNames}), 1,
       [&](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), BmpBytes(small));
         EXPECT_FALSE(Exists(d / "PIC.PAL"));
       }},
      {"PIC.PAL as input writes the sprite file", writes("PIC.PAL", small), "PIC.PAL",
       Lines({kFull + "100% sprite complete.", kSame, "", kSameNames}), 1,
       [&](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), SpriteOf(small));
         EXPECT_EQ(ReadBytes(d / "PIC.PAL"), BmpBytes(small));
       }},
      {"the sprite file cannot be created",
       [&](const TempDir& d) {
         Write(d, "PIC.BMP", small);
         mkdir((d / "PIC.SPR").c_str(), 0755);
       },
       "PIC.BMP", Lines({"[                    ]", kCannotCreate}), 1,
       [](const TempDir& d) { EXPECT_FALSE(Exists(d / "PIC.PAL")); }},
      {"the palette file cannot be created",
       [&](const TempDir& d) {
         Write(d, "PIC.BMP", small);
         mkdir((d / "PIC.PAL").c_str(), 0755);
       },
       "PIC.BMP", Lines({kFull + "100% sprite complete.", "[                    ]", kCannotCreate}), 1,
       [&](const TempDir& d) { EXPECT_EQ(ReadBytes(d / "PIC.SPR"), SpriteOf(small)); }},
  };
  RunCases(cases);
}

// Links, full disks, dotted folders and cut-off files: the input is never
// touched, a failed output never stays, and outputs land beside the input.
TEST(Pixcarve, FileFaults) {
  const BmpFixture small = CountingPicture(5, 3);  // stored rows of 8 bytes
  const std::vector<std::uint8_t> whole = BmpBytes(small);
  const auto cut = [&](std::size_t size) {
    return [=](const TempDir& d) { WriteBytes(d / "PIC.BMP", {whole.begin(), whole.begin() + size}); };
  };
  const auto with = [&](std::function<void(const TempDir&)> also) {
    return [=](const TempDir& d) {
      Write(d, "PIC.BMP", small);
      also(d);
    };
  };
  const auto input_kept = [&](const TempDir& d) { EXPECT_EQ(ReadBytes(d / "PIC.BMP"), whole); };
  const auto only_input = [&](const TempDir& d) {
    input_kept(d);
    NoOutputs(d);
  };
  const std::string same = Lines({kSame, "", kSameNames});
  const std::string after_sprite = kFull + "100% sprite complete.\n";
  const Case cases[] = {
      {"the sprite file a hard link to the input",
       with([](const TempDir& d) { link((d / "PIC.BMP").c_str(), (d / "PIC.SPR").c_str()); }), "PIC.BMP",
       same, 1, [&](const TempDir& d) {
         input_kept(d);
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), whole);
         EXPECT_FALSE(Exists(d / "PIC.PAL"));
       }},
      {"the sprite file a symbolic link to the input",
       with([](const TempDir& d) { symlink("PIC.BMP", (d / "PIC.SPR").c_str()); }), "PIC.BMP",
       same, 1, [&](const TempDir& d) {
         input_kept(d);
         EXPECT_FALSE(Exists(d / "PIC.PAL"));
       }},
      {"the palette file a symbolic link to the input",
       with([](const TempDir& d) { symlink("PIC.BMP", (d / "PIC.PAL").c_str()); }), "PIC.BMP",
       after_sprite + same, 1, [&](const TempDir& d) {
         input_kept(d);
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), SpriteOf(small));
       }},
      // The link to the device is the user's, and stays.
      {"the sprite file on a full disk",
       with([](const TempDir& d) { symlink("/dev/full", (d / "PIC.SPR").c_str()); }), "PIC.BMP",
       Lines({kFull, kCannotCreate}), 1, [&](const TempDir& d) {
         input_kept(d);
         EXPECT_TRUE(std::filesystem::is_symlink(d / "PIC.SPR"));
         EXPECT_FALSE(Exists(d / "PIC.PAL"));
       }},
      {"the palette file on a full disk",
       with([](const TempDir& d) { symlink("/dev/full", (d / "PIC.PAL").c_str()); }), "PIC.BMP",
       after_sprite + Lines({kFull, kCannotCreate}), 1, [&](const TempDir& d) {
         input_kept(d);
         EXPECT_EQ(ReadBytes(d / "PIC.SPR"), SpriteOf(small));
         EXPECT_TRUE(std::filesystem::is_symlink(d / "PIC.PAL"));
       }},
      {"./PIC.BMP writes ./PIC.SPR", with([](const TempDir&) {}), "./PIC.BMP", kSuccess, 0,
       [&](const TempDir& d) { Converted(d, small); }},
      {"a dotted folder keeps its dot",
       [&](const TempDir& d) {
         mkdir((d / "art.v2").c_str(), 0755);
         Write(d, "art.v2/hero.bmp", small);
       },
       "art.v2/hero.bmp", kSuccess, 0,
       [&](const TempDir& d) {
         EXPECT_EQ(ReadBytes(d / "art.v2/hero.SPR"), SpriteOf(small));
         EXPECT_EQ(ReadBytes(d / "art.v2/hero.PAL"), PaletteOf(small));
         EXPECT_FALSE(Exists(d / "art.SPR"));
       }},
      {"cut inside the colour table", cut(54 + 1000), "PIC.BMP", kReadError, 1, NoOutputs},
      {"cut before the pixels", cut(54 + 1024), "PIC.BMP", kReadError, 1, NoOutputs},
      {"the top row missing", cut(whole.size() - 8), "PIC.BMP", kReadError, 1, NoOutputs},
      {"a pixel offset past the end",
       [&](const TempDir& d) {
         std::vector<std::uint8_t> bytes = whole;
         bytes[11] = 0x10;  // bfOffBits 4096 and more, in a file of some 1100 bytes
         WriteBytes(d / "PIC.BMP", bytes);
       },
       "PIC.BMP", kReadError, 1, NoOutputs},
      {"the last row without its padding", cut(whole.size() - 3), "PIC.BMP", kSuccess, 0,
       [&](const TempDir& d) { Converted(d, small); }},
      // Not waited on: no program will ever write into it.
      {"a FIFO with no writer", [](const TempDir& d) { mkfifo((d / "PIC.BMP").c_str(), 0600); }, "PIC.BMP",
       kReadError, 1, NoOutputs},
      // The machine's own files are refused before anything is written.
      {"the trace named as the sprite file", with([](const TempDir& d) { WriteBytes(d / "PIC.SPR", {'o', 'l', 'd'}); }),
       "PIC.BMP", "", 2,
       [&](const TempDir& d) {
         input_kept(d);
         EXPECT_EQ(ReadFile(d / "PIC.SPR"), "old");
         EXPECT_FALSE(Exists(d / "PIC.PAL"));
       },
       "ZINDREL_VIDEO=headless ZINDREL_TRACE=PIC.SPR",
       "PIXCARVE: ZINDREL_TRACE=PIC.SPR names PIC.SPR, the program's own file\n"},
      {"the sound named as the palette file", with([](const TempDir&) {}), "PIC.BMP", "", 2, only_input,
       "ZINDREL_VIDEO=headless ZINDREL_WAV=PIC.PAL",
       "PIXCARVE: ZINDREL_WAV=PIC.PAL names PIC.PAL, the program's own file\n"},
      {"the recording named as the input", with([](const TempDir&) {}), "PIC.BMP", "", 2, only_input,
       "ZINDREL_VIDEO=headless ZINDREL_RECORD=PIC.BMP",
       "PIXCARVE: ZINDREL_RECORD=PIC.BMP names PIC.BMP, the program's own file\n"},
  };
  RunCases(cases);
}

// A picture rewritten while PIXCARVE reads it, as an editor saving it or a
// build step making it anew would: each run's two files are those of one
// picture, their sizes as its header says, or the run says it could not
// read the file and writes nothing. Two pictures of different sizes take
// turns, replaced whole by a rename or written over in place.
TEST(Pixcarve, APictureRewrittenWhileItIsReadGivesOnePictureWhole) {
  const BmpFixture small = CountingPicture(16, 8);
  BmpFixture large = CountingPicture(250, 200);
  for (auto& c : large.colours) c = {c[2], c[0], c[1]};  // a palette of its own, too
  const std::vector<std::uint8_t> pictures[2] = {BmpBytes(small), BmpBytes(large)};
  struct Row {
    const char* name;
    bool in_place;
  };
  const Row rows[] = {{"replaced by a rename", false}, {"written over in place", true}};
  constexpr int kRuns = 80;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteBytes(dir / "PIC.BMP", pictures[0]);
    std::atomic<bool> stop = false;
    std::thread rewriter([&] {
      for (int turn = 1; !stop; ++turn) {
        const std::vector<std::uint8_t>& bytes = pictures[turn % 2];
        if (row.in_place) {
          WriteBytes(dir / "PIC.BMP", bytes);
        } else {
          WriteBytes(dir / "NEXT.BMP", bytes);
          std::rename((dir / "NEXT.BMP").c_str(), (dir / "PIC.BMP").c_str());
        }
      }
    });
    for (int run = 0; run < kRuns && !::testing::Test::HasFailure(); ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      std::remove((dir / "PIC.SPR").c_str());
      std::remove((dir / "PIC.PAL").c_str());
      const Result r = RunProgram(dir, "PIC.BMP");
      EXPECT_EQ(r.err, "");
      const std::vector<std::uint8_t> sprite = ReadBytes(dir / "PIC.SPR");
      const std::vector<std::uint8_t> palette = ReadBytes(dir / "PIC.PAL");
      if (r.status == 1 && row.in_place) {
        // Read while it was cut short.
        EXPECT_EQ(r.out, kReadError);
        NoOutputs(dir);
        continue;
      }
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(r.out, kSuccess);
      if (!row.in_place) {
        const bool one = sprite == SpriteOf(small) && palette == PaletteOf(small);
        const bool other = sprite == SpriteOf(large) && palette == PaletteOf(large);
        EXPECT_TRUE(one || other) << "the outputs are not those of one picture";
        continue;
      }
      // Written over in place, the bytes read may come from both; the sizes
      // still agree with the one header read.
      ASSERT_GE(sprite.size(), 4u);
      const std::uint32_t width = sprite[0] << 8 | sprite[1], height = sprite[2] << 8 | sprite[3];
      EXPECT_TRUE((width == 16 && height == 8) || (width == 250 && height == 200)) << width << " x " << height;
      EXPECT_EQ(sprite.size(), 4 + std::size_t{width} * height);
      EXPECT_EQ(palette.size(), 768u);
    }
    stop = true;
    rewriter.join();
  }
}

// The files older runs left under the outputs' names.
const std::vector<std::uint8_t> kOlderSprite = {0, 1, 0, 1, 42};
const std::vector<std::uint8_t> kOlderPalette(768, 7);

void WriteOlderOutputs(const TempDir& dir) {
  WriteBytes(dir / "PIC.SPR", kOlderSprite);
  WriteBytes(dir / "PIC.PAL", kOlderPalette);
}

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename());
  return names;
}

// Ctrl+C, kill or a closed terminal during the preview: the program ends by
// the signal, as BYTEWEAVE does, and writes nothing; the outputs of an older
// run stay as they were.
TEST(Pixcarve, AStopSignalEndsTheRunByTheSignalAndWritesNothing) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDir dir;
    Write(dir, "PIC.BMP", CountingPicture(7, 5));
    WriteOlderOutputs(dir);
    // The preview waits for a key that comes only after days of the
    // machine's time; the snap says that it shows.
    std::ofstream(dir / "run.script") << "10 snap shown.png\n8640000000 press enter\n";
    std::ofstream(dir / "run") << "#!/bin/sh\nexec '" PIXCARVE_PATH "' PIC.BMP > run.out\n";
    ASSERT_EQ(chmod((dir / "run").c_str(), 0755), 0);
    Child program(StartIn(dir.path(), (dir / "run").c_str(),
                          {{"ZINDREL_VIDEO", "headless"}, {"ZINDREL_SCRIPT", "run.script"}}));
    ASSERT_GE(program.pid(), 0);
    for (int i = 0; i < 2000 && !Exists(dir / "shown.png") && program.running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(Exists(dir / "shown.png")) << ReadFile(dir / "run.err");
    kill(program.pid(), signal_number);
    int status = 0;
    ASSERT_TRUE(program.wait_for(std::chrono::seconds(30), status)) << "still running after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "status " << status;
    EXPECT_EQ(ReadFile(dir / "run.err"), "");
    EXPECT_EQ(ReadBytes(dir / "PIC.SPR"), kOlderSprite);
    EXPECT_EQ(ReadBytes(dir / "PIC.PAL"), kOlderPalette);
    EXPECT_EQ(Names(dir),
              (std::set<std::string>{"PIC.BMP", "PIC.PAL", "PIC.SPR", "run", "run.err", "run.out", "run.script",
                                     "shown.png"}));
  }
}

// The window closed during the preview, as the machine tells it: a break
// asked for by no signal.
void PowerOnThenCloseTheWindow() {
  pc::power_on_for_test();
  pc::request_break();
}

TEST(PixcarveDeathTest, AClosedWindowEndsTheRunWithStatus1AndWritesNothing) {
  TempDir dir;
  Write(dir, "PIC.BMP", CountingPicture(7, 5));
  WriteOlderOutputs(dir);
  EXPECT_EXIT(RunInProcess(dir, {"PIC.BMP"}, false, PowerOnThenCloseTheWindow), ::testing::ExitedWithCode(1),
              "^Операция прервана: окно закрыто\\.\n$");
  EXPECT_EQ(ReadBytes(dir / "PIC.SPR"), kOlderSprite);
  EXPECT_EQ(ReadBytes(dir / "PIC.PAL"), kOlderPalette);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"PIC.BMP", "PIC.PAL", "PIC.SPR"}));
}

TEST(Pixcarve, WithoutAnyDisplayItConvertsAsHeadless) {
  TempDir dir;
  const BmpFixture pic = CountingPicture(7, 5);
  Write(dir, "PIC.BMP", pic);
  // A window is asked for, and no video driver can give one; what only a
  // window reads (the test gamepad's file, here none) is not read.
  const Result r = RunProgram(dir, "PIC.BMP",
                              "-u DISPLAY -u WAYLAND_DISPLAY ZINDREL_VIDEO=window SDL_VIDEODRIVER=none "
                              "ZINDREL_TEST_GAMEPAD=/nonexistent");
  EXPECT_EQ(r.out, kSuccess);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
  Converted(dir, pic);
}

// The adapter keeps a component divided by 4; a 6-bit level v shows as
// round(v * 255 / 63).
Rgb Shown(const std::array<std::uint8_t, 3>& c) {
  const auto level = [](std::uint8_t v) { return static_cast<std::uint8_t>(((v >> 2) * 255 + 31) / 63); };
  return {level(c[0]), level(c[1]), level(c[2])};
}

TEST(Pixcarve, PreviewShowsThePictureTopLeftInItsPalette) {
  struct Size {
    std::int32_t width, height;
  };
  // The second is wider and taller than the screen: its top left corner shows.
  for (const Size size : {Size{40, 30}, Size{999, 65}, Size{200, 327}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    TempDir dir;
    BmpFixture pic = CountingPicture(size.width, size.height);
    for (auto& p : pic.pixels) p = static_cast<std::uint8_t>(p % 255 + 1);  // colour 0 only around it
    Write(dir, "PIC.BMP", pic);
    std::ofstream(dir / "script") << "50 snap " << (dir / "preview.png") << "\n100 press enter\n";
    const Result r = RunProgram(dir, "PIC.BMP", "ZINDREL_VIDEO=headless ZINDREL_SCRIPT=script");
    EXPECT_EQ(r.out, kSuccess);
    const Image shot = ReadPng(dir / "preview.png");
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 200);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool inside = x < size.width && y < size.height;
        const std::uint8_t index = inside ? pic.pixels[static_cast<std::size_t>(y * size.width + x)] : 0;
        ASSERT_EQ(At(shot, x, y), Shown(pic.colours[index])) << x << ", " << y;
      }
    }
  }
}

TEST(Pixcarve, MessagesInTheLocalesCharacterSet) {
  const std::string utf8 = "Ошибка: файл не найден.\n";
  const std::string cp866 = "\x8E\xE8\xA8\xA1\xAA\xA0: \xE4\xA0\xA9\xAB \xAD\xA5 \xAD\xA0\xA9\xA4\xA5\xAD.\n";
  const std::pair<const char*, const std::string&> cases[] = {
      {"LANG=C.UTF-8", utf8},        {"LANG=en_US.UTF-8", utf8},        {"LANG=C", utf8},
      {"LANG=ru_RU.CP866", cp866},   {"LANG=ru_RU.IBM866", cp866},      {"LC_CTYPE=ru_RU.cp866 LANG=C.UTF-8", cp866},
      {"LC_ALL=C.UTF-8 LANG=ru_RU.CP866", utf8},
  };
  for (const auto& [locale, expected] : cases) {
    SCOPED_TRACE(locale);
    TempDir dir;
    const Result r = RunProgram(dir, "NONE.BMP", std::string("-u LC_ALL -u LC_CTYPE ZINDREL_VIDEO=headless ") + locale);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
