#include "vkff.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>

std::array<std::uint8_t, kMaxLineBytes> MaxLine;

namespace {

// The published headers, read byte for byte as they stand in the file.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  std::uint16_t bfType;
  std::uint32_t bfSize;
  std::uint16_t bfReserved1;
  std::uint16_t bfReserved2;
  std::uint32_t bfOffBits;
};
struct BITMAPINFOHEADER {
  std::uint32_t biSize;
  std::uint32_t biWidth;
  std::uint32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::uint32_t biXPelsPerMeter;
  std::uint32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
struct RGBQUAD {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40 && sizeof(RGBQUAD) == 4);
static_assert(std::endian::native == std::endian::little, "the headers are little-endian in the file");

constexpr std::uint16_t kBmpSignature = 0x4D42;  // the bytes 'B', 'M'
constexpr std::uint32_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr std::uint32_t kMaxInfoHeaderSize = 65535;

// A file by handle, closed on every way out.
class File {
 public:
  explicit File(const char* name) : fd_(::open(name, O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // The bytes delivered, fewer where the file ends early; -1 when the
  // system reports an error.
  std::int64_t Read(void* into, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd_, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  // All of `count` bytes, or false: a cut-off file is refused like one
  // that cannot be read.
  bool ReadAll(void* into, std::size_t count) { return Read(into, count) == static_cast<std::int64_t>(count); }

  bool Seek(std::uint64_t offset) {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
  }

 private:
  int fd_;
};

// The header steps all three routines begin with.
std::uint8_t ReadHeaders(File& file, BITMAPFILEHEADER& FHeader, BITMAPINFOHEADER& IHeader) {
  if (!file.IsOpen()) return kBmpCannotOpen;
  if (!file.ReadAll(&FHeader, sizeof FHeader)) return kBmpReadError;
  if (FHeader.bfType != kBmpSignature) return kBmpReadError;
  if (!file.ReadAll(&IHeader, sizeof IHeader)) return kBmpReadError;
  if (IHeader.biCompression != 0 || IHeader.biBitCount != 8) return kBmpUnsupported;
  // A shorter header has another layout; a top-down picture has a negative
  // height, which as unsigned lies above the rows a 16-bit count can reach.
  if (IHeader.biSize < kInfoHeaderBytes || IHeader.biHeight > kMaxBmpHeight) return kBmpUnsupported;
  return kBmpOk;
}

}  // namespace

std::uint8_t LoadBMPPal(const char* pFileName, RGBPAL* pRgbPal) {
  File file(pFileName);
  BITMAPFILEHEADER FHeader;
  BITMAPINFOHEADER IHeader;
  if (const std::uint8_t code = ReadHeaders(file, FHeader, IHeader); code != kBmpOk) return code;
  // The table follows the information header, whatever its size: the 108-
  // and 124-byte headers put it further on than the 40-byte one.
  if (!file.Seek(std::uint64_t{sizeof FHeader} + IHeader.biSize)) return kBmpReadError;
  // Always 256 entries, in one read. A short table is filled by what
  // follows it; but the entries the header declares must all be there.
  std::array<RGBQUAD, kPalEntries> RgbBitmap{};
  const std::int64_t got = file.Read(RgbBitmap.data(), sizeof RgbBitmap);
  constexpr std::uint32_t kEntries = kPalEntries;
  const std::uint32_t declared = IHeader.biClrUsed == 0 || IHeader.biClrUsed > kEntries ? kEntries : IHeader.biClrUsed;
  if (got < std::int64_t{declared} * std::int64_t{sizeof(RGBQUAD)}) return kBmpReadError;
  for (int i = 0; i < kPalEntries; ++i) {
    pRgbPal[i] = {RgbBitmap[i].rgbRed, RgbBitmap[i].rgbGreen, RgbBitmap[i].rgbBlue};
  }
  return kBmpOk;
}

std::uint8_t LoadBMPInfo(const char* pFileName, BITMAP* pBitmap) {
  File file(pFileName);
  BITMAPFILEHEADER FHeader;
  BITMAPINFOHEADER IHeader;
  if (const std::uint8_t code = ReadHeaders(file, FHeader, IHeader); code != kBmpOk) return code;
  pBitmap->Width = static_cast<std::uint16_t>(IHeader.biWidth);
  pBitmap->Height = static_cast<std::uint16_t>(IHeader.biHeight);
  return kBmpOk;
}

std::uint8_t LoadBMPData(const char* pFileName, BITMAP* pBitmap) {
  File file(pFileName);
  BITMAPFILEHEADER FHeader;
  BITMAPINFOHEADER IHeader;
  if (const std::uint8_t code = ReadHeaders(file, FHeader, IHeader); code != kBmpOk) return code;
  if (!file.Seek(FHeader.bfOffBits)) return kBmpReadError;
  if (IHeader.biSize >= kMaxInfoHeaderSize || IHeader.biWidth >= kMaxLineBytes) return kBmpUnsupported;
  const std::uint32_t width = IHeader.biWidth;
  const std::uint32_t stored = width % 4 != 0 ? width + 4 - width % 4 : width;
  // The file holds the rows bottom up: the first goes to the buffer's end.
  std::size_t CurBuffer = std::size_t{IHeader.biHeight} * width;
  for (std::uint32_t Counter = 0; Counter < IHeader.biHeight; ++Counter) {
    // Every row's pixels must be there; only the padding of the last one
    // may be missing, as some writers leave it off.
    if (file.Read(MaxLine.data(), stored) < std::int64_t{width}) return kBmpReadError;
    CurBuffer -= width;
    if (width != 0) std::memcpy(pBitmap->Buffer + CurBuffer, MaxLine.data(), width);
  }
  return kBmpOk;
}
