#include "pixcarve.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console.h"
#include "names.h"
#include "output.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "rtl/rtl.h"
#include "vkff.h"
#include "vkspr.h"
#include "vkvga.h"

namespace pixcarve {

float file_lenght = 0;
float x = 0;

namespace {

constexpr const char* kUsage =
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
constexpr const char* kNotFound = "Ошибка: файл не найден.\n";
constexpr const char* kReadError = "Ошибка чтения файла.\n";
constexpr const char* kNoMemory = "ОШИБКА: Недостаточно памяти.\n";
constexpr const char* kSameNames = "\nОшибка: Имена исходного файла и выходного совпадают.\n";
constexpr const char* kCannotCreate = "\nОшибка создания выходного файла. Возможно, на диске нет места\n";
constexpr const char* kSpriteDone = "100% sprite complete.\n";
constexpr const char* kPaletteDone = "100% palette complete.\n";
constexpr const char* kSuccess = "Операция прошла успешно.\n";
constexpr const char* kStopped = "Операция прервана: окно закрыто.\n";

constexpr const char* kBar = "[                    ]\n";
// Below the 25 rows, where a cursor is not seen.
constexpr std::uint8_t kHiddenRow = 26;

// The converter can allocate one 64 KiB block for the pixels.
constexpr std::uint32_t kMaxPixels = 65535;

// BIOS int 10h, function 00h, mode 03h: 80 x 25 colour text.
constexpr std::uint8_t kVideoInt = 0x10;
constexpr std::uint16_t kSetTextMode = 0x0003;

constexpr int kOk = 0;
constexpr int kFailed = 1;

int Fail(const char* message) {
  con::Print(message);
  return kFailed;
}

// The machine's break: Ctrl+C, a stop signal or the window closed, during
// the preview. Nothing of the outputs is written yet.
void StopOnBreak() {
  const int signal_number = pc::break_signal();
  pc::power_off();
  if (signal_number != 0) StopBySignal(signal_number);
  con::PrintError(kStopped);
  std::exit(kFailed);
}

// The picture over colour 0 of its own palette until a key is pressed.
void Preview(const BITMAP& bmp1, const PaletteBlock& rgbPal) {
  SetDisplayMode(1);
  SetVirScreen(Screen());
  ClearScreen(0);
  const BMPOUTINFO BOut{0, 0};
  SetDisplayPal(rgbPal.data());
  // A picture larger than the screen would run on into the next rows; it
  // shows its top left corner instead.
  if (bmp1.Width <= kScreenCols && bmp1.Height <= kScreenRows) {
    VgaBitmap(&bmp1, &BOut);
  } else {
    VgaBitmapBounds(&bmp1, &BOut);
  }
  rtl::getch();
  pc::Regs regs;
  regs.ax = kSetTextMode;
  pc::int86(kVideoInt, regs);
  con::TextMode();
}

// The tenths of a body of `total` bytes written when byte number `at` is,
// in single precision as they were always computed: the rounding of the
// quotient can leave a body's last value at 9.
std::uint16_t Tenths(std::uint64_t at, std::uint64_t total) {
  return static_cast<std::uint16_t>((static_cast<float>(at) / 10.0f) / (static_cast<float>(total) / 100.0f));
}

// Writes one body behind the progress bar, as a loop that calls PutProcent
// after every byte would: the bytes up to the next change go out as one
// block, and PutProcent runs where that loop would have shown something, and
// after the last byte.
// False when a write fails; the rest of the body is not tried.
bool WriteBody(std::FILE* out, const std::uint8_t* bytes, std::uint32_t count) {
  std::uint32_t written = 0;
  while (written < count) {
    const auto low = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(progress::NextChange(written, count, tmp_procent, Tenths), count));
    if (std::fwrite(bytes + written, 1, low - written, out) != low - written) return false;
    written = low;
    x = static_cast<float>(written);
    PutProcent();
  }
  return true;
}

// Ends the output being written: under its name in full, or removed with the
// creation message on the line below its bar.
bool FinishOutput(OutputFile& file, bool complete) {
  if (file.Close(complete)) return true;
  SetCursor();
  con::Print(kCannotCreate);
  return false;
}

int Convert(int DosParam, char* Stroka[], void (*power_on)()) {
  if (DosParam < 2) {
    con::Print(kUsage);
    return kOk;
  }
  const std::string name = Stroka[1];

  // Size, colours and pixels from one reading of the file: one that is
  // replaced meanwhile gives either picture whole, never parts of both.
  BITMAP bmp1{0, 0, nullptr};
  PaletteBlock rgbPal{};
  RGBPAL* const pRgbPal = rgbPal.data();
  std::vector<std::uint8_t> buffer;
  switch (LoadBMP(name.c_str(), pRgbPal, &bmp1, buffer, kMaxPixels)) {
    case kBmpOk: break;
    case kBmpCannotOpen: return Fail(kNotFound);
    case kBmpNoRoom: return Fail(kNoMemory);
    default: return Fail(kReadError);
  }
  const auto pixels = static_cast<std::uint32_t>(buffer.size());
  const std::string sprite_name = OutputName(name, "SPR");
  const std::string palette_name = OutputName(name, "PAL");

  // No file of the machine's own (a trace, a sound) may write over ours.
  pc::set_program_files({name, sprite_name, palette_name});
  power_on();
  pc::set_break_handler(StopOnBreak);
  Preview(bmp1, rgbPal);
  // The machine has done its part. Off, it no longer takes the stop
  // signals for a break that nothing would poll for; one asked for after
  // its last contact is taken here.
  pc::power_off();
  if (pc::break_requested()) StopOnBreak();
  const StopSignals stop_signals;

  Skobki();
  if (FileNameCompare(name.c_str(), sprite_name.c_str())) return Fail(kSameNames);
  // Binary streams: no byte of the outputs, a line feed or 26 among them, is translated.
  OutputFile sprite;
  if (!sprite.Open(sprite_name)) return Fail(kCannotCreate);
  file_lenght = static_cast<float>(pixels);
  const std::uint8_t header[4] = {static_cast<std::uint8_t>(bmp1.Width >> 8), static_cast<std::uint8_t>(bmp1.Width),
                                  static_cast<std::uint8_t>(bmp1.Height >> 8),
                                  static_cast<std::uint8_t>(bmp1.Height)};
  const bool sprite_written = std::fwrite(header, 1, sizeof header, sprite.stream()) == sizeof header &&
                              WriteBody(sprite.stream(), bmp1.Buffer, pixels);
  if (!FinishOutput(sprite, sprite_written)) return kFailed;
  ++curs_x;
  SetCursor();
  con::Print(kSpriteDone);

  Skobki();
  if (FileNameCompare(name.c_str(), palette_name.c_str())) return Fail(kSameNames);
  OutputFile palette;
  if (!palette.Open(palette_name)) return Fail(kCannotCreate);
  file_lenght = static_cast<float>(kPalBytes);
  tmp_procent = 0;
  const bool palette_written = WriteBody(palette.stream(), reinterpret_cast<const std::uint8_t*>(pRgbPal), kPalBytes);
  // The sprite file stays: it is complete whatever happens to the palette.
  if (!FinishOutput(palette, palette_written)) return kFailed;
  ++curs_x;
  SetCursor();
  con::Print(kPaletteDone);

  con::Print(kSuccess);
  return kOk;
}

}  // namespace

void SetCursor() { con::SetCursor(curs_x, curs_y); }

void Skobki() {
  con::GetCursor(curs_x, curs_y);
  con::Print(kBar);
  SetCursor();
  ++curs_x;
}

void PutProcent() {
  procent = Tenths(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(file_lenght));
  if (procent == tmp_procent) return;
  SetCursor();
  con::Print("**\n");
  tmp_procent = procent;
  curs_x = static_cast<std::uint8_t>(curs_x + 2);
  con::SetCursor(0, kHiddenRow);
}

int PixcarveMain(int DosParam, char* Stroka[], void (*power_on)()) {
  file_lenght = 0;
  x = 0;
  progress::Reset();
  return Convert(DosParam, Stroka, power_on);
}

}  // namespace pixcarve
