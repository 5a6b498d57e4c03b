#include "vkff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The most bytes the first read takes: the headers, the colour table and,
// for a picture of the screen's size and more, its rows too.
constexpr std::size_t kFirstRead = std::size_t{128} << 10;

// A file by one descriptor, closed on every way out. Its start is read once,
// at the first request, and every later part comes from that same open
// file, whatever its name comes to stand for meanwhile.
class File {
 public:
  // The start goes to `start` when given (LoadBMP makes the picture's
  // pixels there), else to a buffer of the file's own.
  explicit File(const char* name, std::vector<std::uint8_t>* start = nullptr)
      : fd_(::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC)), start_(start ? *start : own_) {
    start_.clear();
    // Opened without waiting for a FIFO's writer (none may ever come: it
    // then reads as an empty file), and read as any file is.
    if (fd_ >= 0) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // DOS opens no directory as a file: a folder of the name is not found.
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // `count` bytes from `offset`: the bytes delivered, fewer where the file
  // ends; -1 when the system reports an error.
  std::int64_t ReadAt(std::uint64_t offset, void* into, std::size_t count) {
    if (!started_) Start();
    if (failed_) return -1;
    auto* bytes = static_cast<std::uint8_t*>(into);
    std::size_t done = 0;
    if (offset < start_.size()) {
      done = std::min<std::size_t>(count, start_.size() - static_cast<std::size_t>(offset));
      std::memcpy(bytes, start_.data() + offset, done);
    }
    if (done == count || start_ends_file_) return static_cast<std::int64_t>(done);
    const std::int64_t more = Fill(offset + done, bytes + done, count - done);
    return more < 0 ? -1 : static_cast<std::int64_t>(done) + more;
  }

  // All of `count` bytes, or false: a cut-off file is refused like one
  // that cannot be read.
  bool ReadAll(std::uint64_t offset, void* into, std::size_t count) {
    return ReadAt(offset, into, count) == static_cast<std::int64_t>(count);
  }

  // What ReadAt would deliver of `count` bytes from `offset` when the
  // start holds all of it, there at start() + offset; -2 when more of the
  // file would have to be read.
  std::int64_t InStart(std::uint64_t offset, std::size_t count) {
    if (!started_) Start();
    if (failed_) return -1;
    if (offset > start_.size() || (count > start_.size() - offset && !start_ends_file_)) return -2;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(count, start_.size() - offset));
  }
  std::uint8_t* start() { return start_.data(); }

 private:
  // The file's start in one read: as much of it as its size says, up to
  // kFirstRead, so that a small picture costs only the pages it fills.
  // Whatever lies beyond, should the file have grown since, is read when
  // asked for.
  void Start() {
    started_ = true;
    struct stat status {};
    std::size_t first = kFirstRead;
    if (::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      first = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(status.st_size), first));
    }
    start_.resize(first);
    const std::int64_t got = Fill(0, start_.data(), first);
    failed_ = got < 0;
    start_.resize(failed_ ? 0 : static_cast<std::size_t>(got));
    // A read that came short found the file's end.
    start_ends_file_ = start_.size() < first;
  }

  std::int64_t Fill(std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd_, into + done, count - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  int fd_;
  bool started_ = false;
  bool failed_ = false;
  bool start_ends_file_ = false;
  std::vector<std::uint8_t> own_;
  std::vector<std::uint8_t>& start_;  // the file's first bytes, up to kFirstRead
};

struct Headers {
  BITMAPFILEHEADER FHeader;
  BITMAPINFOHEADER IHeader;
};

// The header steps every routine begins with.
std::uint8_t ReadHeaders(File& file, Headers& h) {
  if (!file.IsOpen()) return kBmpCannotOpen;
  if (!file.ReadAll(0, &h.FHeader, sizeof h.FHeader)) return kBmpReadError;
  if (h.FHeader.bfType != kBmpSignature) return kBmpReadError;
  if (!file.ReadAll(sizeof h.FHeader, &h.IHeader, sizeof h.IHeader)) return kBmpReadError;
  if (h.IHeader.biCompression != 0 || h.IHeader.biBitCount != 8) return kBmpUnsupported;
  // A shorter header has another layout; a top-down picture has a negative
  // height, which as unsigned lies above the rows a 16-bit count can reach.
  if (h.IHeader.biSize < kInfoHeaderBytes || h.IHeader.biHeight > kMaxBmpHeight) return kBmpUnsupported;
  return kBmpOk;
}

std::uint8_t ReadPalette(File& file, const Headers& h, RGBPAL* pRgbPal) {
  // The table follows the information header, whatever its size: the 108-
  // and 124-byte headers put it further on than the 40-byte one.
  // Always 256 entries, in one read. A short table is filled by what
  // follows it; but the entries the header declares must all be there.
  std::array<RGBQUAD, kPalEntries> RgbBitmap{};
  const std::uint64_t table = std::uint64_t{sizeof h.FHeader} + h.IHeader.biSize;
  const std::int64_t got = file.ReadAt(table, RgbBitmap.data(), sizeof RgbBitmap);
  constexpr std::uint32_t kEntries = kPalEntries;
  const std::uint32_t declared = h.IHeader.biClrUsed == 0 || h.IHeader.biClrUsed > kEntries ? kEntries : h.IHeader.biClrUsed;
  if (got < std::int64_t{declared} * std::int64_t{sizeof(RGBQUAD)}) return kBmpReadError;
  for (int i = 0; i < kPalEntries; ++i) {
    pRgbPal[i] = {RgbBitmap[i].rgbRed, RgbBitmap[i].rgbGreen, RgbBitmap[i].rgbBlue};
  }
  return kBmpOk;
}

void TakeSize(const Headers& h, BITMAP* pBitmap) {
  pBitmap->Width = static_cast<std::uint16_t>(h.IHeader.biWidth);
  pBitmap->Height = static_cast<std::uint16_t>(h.IHeader.biHeight);
}

// The limits on a picture's rows, before any of them is read.
std::uint8_t CheckRows(const Headers& h, std::size_t room) {
  if (h.IHeader.biSize >= kMaxInfoHeaderSize || h.IHeader.biWidth >= kMaxLineBytes) return kBmpUnsupported;
  if (std::size_t{h.IHeader.biWidth} * h.IHeader.biHeight > room) return kBmpNoRoom;
  return kBmpOk;
}

std::uint32_t StoredWidth(std::uint32_t width) { return width % 4 != 0 ? width + 4 - width % 4 : width; }

// Every row's pixels must be there; only the padding of the last one may
// be missing, as some writers leave it off.
std::int64_t BytesNeeded(std::uint32_t width, std::uint32_t height) {
  return std::int64_t{height - 1} * StoredWidth(width) + width;
}

// The file holds the rows bottom up: the first goes to the buffer's end.
void TopRowFirst(const std::uint8_t* rows, std::uint32_t width, std::uint32_t height, std::uint8_t* buffer) {
  for (std::uint32_t row = 0; row < height; ++row) {
    std::memcpy(buffer + std::size_t{height - 1 - row} * width, rows + std::size_t{row} * StoredWidth(width), width);
  }
}

// The rows into `buffer`, which takes `room` bytes: a picture that would
// need more is refused rather than written past it.
std::uint8_t ReadRows(File& file, const Headers& h, std::uint8_t* buffer, std::size_t room) {
  if (const std::uint8_t code = CheckRows(h, room); code != kBmpOk) return code;
  const std::uint32_t width = h.IHeader.biWidth;
  const std::uint32_t height = h.IHeader.biHeight;
  if (height == 0) return kBmpOk;
  // All rows in one read.
  std::vector<std::uint8_t> rows(std::size_t{height} * StoredWidth(width));
  if (file.ReadAt(h.FHeader.bfOffBits, rows.data(), rows.size()) < BytesNeeded(width, height)) return kBmpReadError;
  if (width != 0) TopRowFirst(rows.data(), width, height, buffer);
  return kBmpOk;
}

// The same into the file's start, which becomes the `count` pixels. Where
// the rows lie there, as in a picture the first read took whole, they are
// laid out where they are: their order reversed, then each row moved down
// to its place, which never reaches past where the next row starts. Only
// rows beyond the start take a buffer of their own.
std::uint8_t ReadRowsIntoStart(File& file, const Headers& h, std::vector<std::uint8_t>& pixels, std::size_t count) {
  if (const std::uint8_t code = CheckRows(h, count); code != kBmpOk) return code;
  const std::uint32_t width = h.IHeader.biWidth;
  const std::uint32_t height = h.IHeader.biHeight;  // 1 or more, as there are pixels
  const std::uint32_t stored = StoredWidth(width);
  const std::uint64_t at = h.FHeader.bfOffBits;
  const std::size_t span = std::size_t{height} * stored;
  const std::int64_t in_start = file.InStart(at, span);
  if (in_start == -1) return kBmpReadError;
  if (in_start >= 0) {
    if (in_start < BytesNeeded(width, height)) return kBmpReadError;
    std::uint8_t* const rows = file.start() + at;
    // Row by row through one row's room: a copy each way, not a byte at a time.
    std::vector<std::uint8_t> row_room(width);
    for (std::uint32_t low = 0, high = height - 1; low < high; ++low, --high) {
      std::uint8_t* const first = rows + std::size_t{low} * stored;
      std::uint8_t* const last = rows + std::size_t{high} * stored;
      std::memcpy(row_room.data(), first, width);
      std::memcpy(first, last, width);
      std::memcpy(last, row_room.data(), width);
    }
    for (std::uint32_t row = 0; row < height; ++row) {
      std::memmove(file.start() + std::size_t{row} * width, rows + std::size_t{row} * stored, width);
    }
    pixels.resize(count);
    return kBmpOk;
  }
  std::vector<std::uint8_t> rows(span);
  if (file.ReadAt(at, rows.data(), rows.size()) < BytesNeeded(width, height)) return kBmpReadError;
  pixels.resize(count);
  TopRowFirst(rows.data(), width, height, pixels.data());
  return kBmpOk;
}

}  // namespace

std::uint8_t LoadBMP(const char* pFileName, RGBPAL* pRgbPal, BITMAP* pBitmap, std::vector<std::uint8_t>& pixels,
                     std::uint32_t max_pixels) {
  File file(pFileName, &pixels);
  Headers h;
  if (const std::uint8_t code = ReadHeaders(file, h); code != kBmpOk) return code;
  if (const std::uint8_t code = ReadPalette(file, h, pRgbPal); code != kBmpOk) return code;
  TakeSize(h, pBitmap);
  // Counted in full: a 16-bit product would size a buffer too short.
  const std::uint32_t count = std::uint32_t{pBitmap->Width} * pBitmap->Height;
  if (count == 0 || count > max_pixels) return kBmpNoRoom;
  const std::uint8_t code = ReadRowsIntoStart(file, h, pixels, count);
  pBitmap->Buffer = pixels.data();
  return code;
}

std::uint8_t LoadBMPPal(const char* pFileName, RGBPAL* pRgbPal) {
  File file(pFileName);
  Headers h;
  if (const std::uint8_t code = ReadHeaders(file, h); code != kBmpOk) return code;
  return ReadPalette(file, h, pRgbPal);
}

std::uint8_t LoadBMPInfo(const char* pFileName, BITMAP* pBitmap) {
  File file(pFileName);
  Headers h;
  if (const std::uint8_t code = ReadHeaders(file, h); code != kBmpOk) return code;
  TakeSize(h, pBitmap);
  return kBmpOk;
}

std::uint8_t LoadBMPData(const char* pFileName, BITMAP* pBitmap) {
  File file(pFileName);
  Headers h;
  if (const std::uint8_t code = ReadHeaders(file, h); code != kBmpOk) return code;
  return ReadRows(file, h, pBitmap->Buffer, SIZE_MAX);
}
