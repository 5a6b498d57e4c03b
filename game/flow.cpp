#include "flow.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/pictures_pal.inc"
#include "gameloop.h"
#include "keyboard.h"
#include "level.h"
#include "platform/machine.h"
#include "rtl/rtl.h"
#include "screen.h"
#include "sound.h"
#include "sprite.h"
#include "timer.h"
#include "platform/program_image.h"

std::int8_t* SLDFON = nullptr;
std::int8_t* CREDITS = nullptr;
std::int8_t* GAMENAME = nullptr;

namespace {

constexpr std::uint8_t kBrightOnBlue = 0x1F;
constexpr std::uint8_t kBrightWhite = 0x0F;
constexpr std::uint8_t kCyan = 0x03;
constexpr std::uint8_t kLightGrey = 0x07;

// The banner of the start-up screen: one whole 80-column row.
constexpr char kBanner[] = "  ZINDREL  -  dig, climb and collect the gold                    version 1.0    ";
static_assert(sizeof kBanner - 1 == 80, "the banner fills exactly one row");

// The emulated PC has no processor registers to show: these are what a small
// DOS program of this size would hold at that point.
constexpr std::uint16_t kShownAX = 0x0a0d, kShownBX = 0x0e2c, kShownCX = 0x0000;
constexpr std::uint16_t kShownDX = 0x2f18, kShownES = 0x2f18, kShownCS = 0x1000;
constexpr std::uint16_t kShownDS = 0x2f18, kShownSS = 0x2f18, kShownSP = 0xfff2;

// Key codes of the title and credits screens.
constexpr std::uint8_t kKeySpace = 32;
constexpr std::uint8_t kKeyEsc = 27;
constexpr std::uint8_t kKeyEnter = 13;

// Where start-up failed, for the host's standard error: the emulated text
// screen is cleared as the program ends, taking the message with it.
const char* g_failure = nullptr;
const pc::AsLoaded kLoaded{SLDFON, CREDITS, GAMENAME, g_failure};

void result(const char* text) {
  rtl::textattr(kBrightWhite);
  rtl::cprintf("%s", text);
  rtl::textattr(kLightGrey);
}

bool fail(const char* text) {
  result(text);
  g_failure = text;
  return false;
}

template <typename T>
T* allocate(std::uint32_t bytes) {
  return static_cast<T*>(rtl::farmalloc(bytes));
}

// The bytes a sprite image's header says it holds: 4 + width x height.
std::uint32_t image_bytes(const std::int8_t* image) {
  const auto byte = [&](int i) { return std::uint32_t{static_cast<std::uint8_t>(image[i])}; };
  return kSpriteHeader + (byte(0) << 8 | byte(1)) * (byte(2) << 8 | byte(3));
}

// A picture file, opened without blocking so that a FIFO or a device named
// like one cannot hold the start-up; anything but a regular file cannot be
// opened as a picture. Null with `missing` set when there is no such file
// (the search goes on elsewhere only then).
std::FILE* open_regular(const std::string& path, bool& missing) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  missing = fd < 0 && (errno == ENOENT || errno == ENOTDIR);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

// The folder the running program lies in, with its '/'; "" where unknown.
std::string program_folder() {
  std::string exe(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  if (length <= 0) return "";
  exe.resize(static_cast<std::size_t>(length));
  return exe.substr(0, exe.rfind('/') + 1);
}

// A picture's name beside the program (bin/) and installed with it (in the
// data folder, share/zindrel/ as a rule); "" where the program's folder is
// unknown.
std::string beside_program(const std::string& name) {
  const std::string bin = program_folder();
  return bin.size() < 2 ? "" : bin + name;
}
std::string installed_with_program(const std::string& name) {
  const std::string bin = program_folder();
  if (bin.size() < 2) return "";
  return std::filesystem::path(bin + ZINDREL_PICTURES_FROM_BIN "/" + name).lexically_normal().string();
}

// The picture files come from the current folder, as the game always read
// them. Where it holds none of them, the game of a build tree takes those
// beside itself (bin/); an installed game that finds none takes those
// installed with it, in share/zindrel beside its bin folder as a rule
// (wherever it was installed). A folder of one's own pictures, even an
// incomplete one, is never mixed with the build's.
std::FILE* open_picture(const char* name, bool& missing) {
  if (std::FILE* here = open_regular(name, missing); here || !missing) return here;
  const std::string beside = beside_program(name);
  if (beside.empty()) return nullptr;
  struct stat status {};
  const bool none_here = ::stat("SLD.DAT", &status) != 0 && ::stat("SLD1.DAT", &status) != 0 &&
                         ::stat("SLD2.DAT", &status) != 0;
  if (!none_here) return nullptr;
  if (std::FILE* file = open_regular(beside, missing); file || !missing) return file;
  const std::string installed = installed_with_program(name);
  return installed.empty() ? nullptr : open_regular(installed, missing);
}

// One picture file into its block with one read. A file shorter than its
// block leaves the rest of the block zero, so the screen never shows chance.
// A header that claims more pixels than the block holds would have drawing
// read past the block: that file does not load.
bool load_picture(const char* name, std::int8_t* block, std::uint32_t bytes, const char* not_found,
                  const char* loading_error) {
  bool missing = false;
  std::FILE* file = open_picture(name, missing);
  // Whatever keeps the file from opening (nothing of that name, a folder, a
  // FIFO, no permission) is "not found", as the open's failure always was;
  // only a read that fails or a picture that does not fit is a loading error.
  if (!file) return fail(not_found);
  const std::size_t got = std::fread(block, 1, bytes, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return fail(loading_error);
  std::memset(block + got, 0, bytes - got);
  if (image_bytes(block) > bytes) return fail(loading_error);
  return true;
}

void dots(int count, unsigned ms) {
  for (int i = 0; i < count; ++i) {
    rtl::printf(".");
    rtl::delay(ms);
  }
}

void wait_for_space_esc_or_enter() {
  while (!GetKey(kKeySpace) && !GetKey(kKeyEsc) && !GetKey(kKeyEnter)) {
  }
}

void screen_pointer() { SetVirScreen(Screen()); }

[[noreturn]] void end_program(int status) {
  UnInitGame();
  SetDisplayMode(0);
  std::exit(status);
}

// A closed window or an interrupt signal leaves through the shut-down too.
void on_break() { end_program(0); }

}  // namespace

bool InitGame() {
  SetDisplayMode(0);
  rtl::textattr(kBrightOnBlue);
  rtl::cprintf("%s", kBanner);
  rtl::textattr(kLightGrey);
  rtl::printf("%lu bytes free.\n", static_cast<unsigned long>(rtl::farcoreleft()));

  rtl::printf("Allocate internal memory...");
  if (!(ASS = allocate<HoleEntry>(kHoles * sizeof(HoleEntry)))) return fail("error\r\n");
  if (!(SLDFON = allocate<std::int8_t>(kSldfonBytes))) return fail("error\r\n");
  if (!(CREDITS = allocate<std::int8_t>(kCreditsBytes))) return fail("error\r\n");
  if (!(GAMENAME = allocate<std::int8_t>(kGamenameBytes))) return fail("error\r\n");
  if (!(TempMap = allocate<std::uint8_t>(kCells))) return fail("error\r\n");
  if (!(Temp = allocate<RGBPAL>(kPalBytes))) return fail("error\r\n");
  if (!(GamePal = allocate<RGBPAL>(kPalBytes))) return fail("error\r\n");
  result(" Ok\r\n");

  int hour = 0, minute = 0, second = 0, hundredths = 0;
  rtl::gettime(hour, minute, second, hundredths);
  rtl::printf("%2d:%02d:%02d current time.\n", hour, minute, second);

  rtl::printf("Loading maps...");
  rtl::delay(400);
  result(" passed\r\n");

  rtl::printf("Initialize random values...");
  rtl::delay(400);
  randomize();
  result(" random Ok!\r\n");

  rtl::printf("Initialize keyboard.....");
  VornikKeyboard();
  rtl::delay(460);
  result(" Ok\r\n");

  rtl::printf("Initialize interrupt.....");
  GamesTimer(1);
  SetTimerFunc(TIMER_LOOP);
  rtl::delay(460);
  result(" Ok\r\n");

  rtl::printf("Load textures & sprites........");
  if (!load_picture("SLD.DAT", SLDFON, kSldfonBytes, " Error: SLD.DAT not found!\r\n",
                    " File SLD.DAT loading error!\r\n")) {
    return false;
  }
  if (!load_picture("SLD1.DAT", CREDITS, kCreditsBytes, " Error: SLD1.DAT not found!\r\n",
                    " File SLD1.DAT loading error!\r\n")) {
    return false;
  }
  if (!load_picture("SLD2.DAT", GAMENAME, kGamenameBytes, " Error: SLD2.DAT not found!\r\n",
                    " File SLD2.DAT loading error!\r\n")) {
    return false;
  }
  result(" Ok\r\n");

  rtl::printf("Loading SAPOG.VxD [");
  dots(50, 10);
  rtl::printf("]");
  result(" 100%\r\n");

  rtl::printf("Loading FUCKING.DLL [");
  dots(48, 10);
  rtl::printf("]");
  result(" 100%\r\n");

  rtl::textattr(kCyan);
  rtl::cprintf("*****AX: %4x     BX: %4x     CX: %4x\r\n", kShownAX, kShownBX, kShownCX);
  rtl::cprintf("*****DX: %4x     ES: %4x     CS: %4x\r\n", kShownDX, kShownES, kShownCS);
  rtl::cprintf("*****DS: %4x     SS: %4x     SP: %4x\r\n", kShownDS, kShownSS, kShownSP);
  rtl::textattr(kLightGrey);

  rtl::printf("Starting [");
  dots(54, 30);
  rtl::printf("]");
  result(" Let's GO!\r\n");
  rtl::delay(900);
  return true;
}

void UnInitGame() {
  rtl::nosound();
  DosKeyboard();
  DosTimer();
  // The handlers are gone before any block is: the tick never sees a freed one.
  for (void* block : {static_cast<void*>(ASS), static_cast<void*>(SLDFON), static_cast<void*>(CREDITS),
                      static_cast<void*>(GAMENAME), static_cast<void*>(TempMap), static_cast<void*>(Temp),
                      static_cast<void*>(GamePal)}) {
    if (block) rtl::farfree(block);
  }
  ASS = nullptr;
  SLDFON = CREDITS = GAMENAME = nullptr;
  TempMap = nullptr;
  Temp = GamePal = nullptr;
}

int main() {
  // No file of the machine's may write over the pictures, wherever they
  // are read from.
  std::vector<std::string> pictures;
  for (const char* name : {"SLD.DAT", "SLD1.DAT", "SLD2.DAT"}) {
    for (const std::string& place : {std::string(name), beside_program(name), installed_with_program(name)}) {
      if (!place.empty()) pictures.push_back(place);
    }
  }
  pc::set_program_files(std::move(pictures));
  pc::offer_continue();
  pc::take_options();
  pc::power_on();
  pc::set_break_handler(on_break);
  if (!InitGame()) {
    UnInitGame();
    SetDisplayMode(0);
    std::fprintf(stderr, "zindrel: start-up failed:%s", g_failure ? g_failure : " error\r\n");
    return 1;
  }

  // The title screen.
  SetDisplayMode(1);
  screen_pointer();
  ClearScreen(0);
  CopyBufToPal(GamePal, sld_pal.data());
  PaletteNull(Temp);
  SetDisplayPal(Temp);
  PutSprite(0, 0, SLDFON, kOpCopy, kNoKey);
  PaletteMorph(Temp, GamePal);
  PutSprite(4, 70, GAMENAME, kOpCopy, 2);
  wait_for_space_esc_or_enter();
  PaletteOff(GamePal);

  // The credits screen.
  CopyBufToPal(GamePal, credits_pal.data());
  ClearScreen(0);
  PaletteNull(Temp);
  SetDisplayPal(Temp);
  PutSprite(15, 0, CREDITS, kOpCopy, kNoKey);
  PaletteMorph(Temp, GamePal);
  PaletteFF(Temp);
  wait_for_space_esc_or_enter();
  PaletteMorph(GamePal, Temp);
  CopyBufToPal(GamePal, palette.data());

  // The levels, in order; a death plays the same level again.
  struct Stage {
    std::uint8_t* level;
    std::uint8_t fade;  // 0 fades in from white, 1 from black
  };
  const Stage stages[] = {{map, 0}, {map1, 1}, {map3, 1}};
  for (const Stage& stage : stages) {
    do {
      Pal_Fade = stage.fade;
      DrawLevel(stage.level);
      if (!GameLoop()) {
        PaletteOff(GamePal);
        end_program(0);
      }
      CopyBufToPal(GamePal, palette.data());
      PaletteOff(GamePal);
    } while (ManDeath);
  }
  end_program(0);
}
