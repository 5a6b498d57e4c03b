// libFuzzer target: any bytes as a BMP file, through the reader on its own
// and through the whole program from the file to its two outputs. A
// conversion that reports success must have written what the reader read.
// The last byte also picks where the files stand: in a dotted folder, or
// with an output that is a link to the input or to a full disk; whatever
// happens, the input stays as it was and no failed output, nor any other
// file of the run's own, is left behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console.h"
#include "pixcarve.h"
#include "platform/machine.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vkff.h"

namespace {

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "pixcarve_fuzz: %s\n", what);
  std::abort();
}

// A directory of its own, in memory where the system has one, for the
// files. The fuzzer's own paths are relative, so the directory is named in
// full rather than entered; it goes when the fuzzer ends.
const std::string& WorkDirectory() {
  static const TempDir dir("pixcarve-fuzz", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  if (dir.path().empty()) Finding("no work directory");
  return dir.path();
}

// Where the files stand for one run.
enum class Setting : std::uint8_t {
  Plain,          // F.BMP
  DottedFolder,   // sub.d/F.BMP
  SpriteIsInput,  // F.SPR a symbolic link to the input
  PaletteIsInput, // F.PAL a hard link to the input
  SpriteDiskFull, // F.SPR a link to /dev/full
  PaletteDiskFull,
  Count
};

bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

bool IsLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::FILE* const devnull = std::fopen("/dev/null", "w");
  static const std::string top = WorkDirectory();
  static const bool folder_made = ::mkdir((top + "/sub.d").c_str(), 0700) == 0;
  if (!folder_made) Finding("no folder for the dotted-folder runs");
  const auto setting =
      static_cast<Setting>(size == 0 ? 0 : data[size - 1] % static_cast<std::uint8_t>(Setting::Count));
  const std::string dir = setting == Setting::DottedFolder ? top + "/sub.d" : top;
  const std::string input = dir + "/F.BMP", sprite_name = dir + "/F.SPR", palette_name = dir + "/F.PAL";
  const char* const path = input.c_str();
  std::remove(sprite_name.c_str());
  std::remove(palette_name.c_str());
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  bool linked = true;
  switch (setting) {
    case Setting::SpriteIsInput: linked = ::symlink(path, sprite_name.c_str()) == 0; break;
    case Setting::PaletteIsInput: linked = ::link(path, palette_name.c_str()) == 0; break;
    case Setting::SpriteDiskFull: linked = ::symlink("/dev/full", sprite_name.c_str()) == 0; break;
    case Setting::PaletteDiskFull: linked = ::symlink("/dev/full", palette_name.c_str()) == 0; break;
    default: break;
  }
  if (!linked) Finding("cannot make the link");

  // The reader in one reading, as the program uses it, and in its three
  // parts as a caller that respects their limits would: the two agree.
  PaletteBlock pal;
  BITMAP info{0, 0, nullptr};
  std::vector<std::uint8_t> pixels;
  const bool readable = LoadBMP(path, pal.data(), &info, pixels, 65535) == kBmpOk;
  PaletteBlock part_pal;
  BITMAP part_info{0, 0, nullptr};
  std::vector<std::uint8_t> part_pixels;
  bool parts_readable = LoadBMPPal(path, part_pal.data()) == kBmpOk && LoadBMPInfo(path, &part_info) == kBmpOk;
  const std::uint32_t count = std::uint32_t{part_info.Width} * part_info.Height;
  if (parts_readable && count > 0 && count <= 65535) {
    part_pixels.assign(count, 0);
    BITMAP rows{0, 0, part_pixels.data()};
    parts_readable = LoadBMPData(path, &rows) == kBmpOk;
  } else {
    parts_readable = false;
  }
  if (readable != parts_readable) Finding("the one reading and the three parts disagree on the file");
  if (readable && (info.Width != part_info.Width || info.Height != part_info.Height || pixels != part_pixels ||
                   std::memcmp(pal.data(), part_pal.data(), sizeof pal) != 0)) {
    Finding("the one reading and the three parts read different pictures");
  }

  // The program, on the test machine with the console to nowhere.
  con::Open(devnull, false, con::Charset::Utf8);
  std::string arg0 = "PIXCARVE", arg1 = input;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const int status = pixcarve::PixcarveMain(2, argv, pc::power_on_for_test);
  con::Close();

  const std::vector<std::uint8_t> after = ReadBytes(path);
  if (after.size() != size || !std::equal(after.begin(), after.end(), data)) Finding("the input was changed");
  const bool sprite_fails = setting == Setting::SpriteIsInput || setting == Setting::SpriteDiskFull;
  const bool palette_fails = setting == Setting::PaletteIsInput || setting == Setting::PaletteDiskFull;
  const bool converts = readable && !sprite_fails && !palette_fails;
  if (status != (converts ? 0 : 1)) Finding("the exit status disagrees with the reader and the setting");
  // The link to the full device is the user's: written through, never removed.
  if (setting == Setting::SpriteDiskFull && !IsLink(sprite_name)) Finding("the sprite's link to the device went");
  if (setting == Setting::PaletteDiskFull && !IsLink(palette_name)) Finding("the palette's link to the device went");
  if (!readable && (Exists(sprite_name) != (setting == Setting::SpriteIsInput || setting == Setting::SpriteDiskFull))) {
    Finding("an unreadable picture left a sprite file");
  }
  if (readable && !sprite_fails) {
    const std::vector<std::uint8_t> sprite = ReadBytes(sprite_name);
    if (sprite.size() != 4 + pixels.size()) Finding("the sprite file has the wrong size");
    if (sprite[0] != info.Width >> 8 || sprite[1] != (info.Width & 0xFF) || sprite[2] != info.Height >> 8 ||
        sprite[3] != (info.Height & 0xFF)) {
      Finding("the sprite header is not the picture's size");
    }
    if (!std::equal(pixels.begin(), pixels.end(), sprite.begin() + 4)) Finding("the sprite's pixels differ");
  }
  // No file of a run's own is left beside the outputs.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename();
    if (file != "F.BMP" && file != "F.SPR" && file != "F.PAL" && file != "sub.d") Finding("a stray file was left");
  }
  if (converts) {
    const std::vector<std::uint8_t> palette = ReadBytes(palette_name);
    if (palette.size() != 768 || !std::equal(palette.begin(), palette.end(), reinterpret_cast<const std::uint8_t*>(pal.data()))) {
      Finding("the palette file is not the colour table");
    }
  }
  return 0;
}
