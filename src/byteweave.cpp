#include "byteweave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Under clang, whose C++ cannot read glibc's <sys/platform/x86.h>, the
// plain lines.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
// GCC 12 takes the headers' own deliberately undefined vectors for
// uninitialized ones.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#include <sys/platform/x86.h>
#define BYTEWEAVE_VECTOR_LINES 1
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "progress.h"

namespace {

constexpr std::uint64_t kPerLine = 19;  // numbers on every line but the last

// "%u" of every byte value behind its separating comma (",0" to ",255"),
// so that each number costs two table look-ups and one 4-byte copy instead
// of a printf; the places past its length are overwritten by what follows.
struct NumberTables {
  std::array<std::uint32_t, 256> text;  // the characters in memory order
  std::array<std::uint8_t, 256> length;  // 2 to 4
};

constexpr NumberTables kNumbers = [] {
  NumberTables tables{};
  for (int value = 0; value < 256; ++value) {
    std::array<char, 4> text{};
    std::size_t at = 0;
    text[at++] = ',';
    if (value >= 100) text[at++] = static_cast<char>('0' + value / 100);
    if (value >= 10) text[at++] = static_cast<char>('0' + value / 10 % 10);
    text[at++] = static_cast<char>('0' + value % 10);
    tables.text[static_cast<std::size_t>(value)] = std::bit_cast<std::uint32_t>(text);
    tables.length[static_cast<std::size_t>(value)] = static_cast<std::uint8_t>(at);
  }
  return tables;
}();

// The fixed pieces of each text. A line break stands before the first number
// of a line, so nothing has to be taken back when the input ends.
struct Texts {
  std::string_view begin;      // before the first number
  std::array<char, 8> line_break;  // between the 19th number and the next, padded
  std::size_t line_break_length;
  std::string_view end;        // after the last number, or after `begin` when empty
};

constexpr Texts TextsOf(Output output) {
  if (output == Output::Asm) return {"DB ", {'\r', '\n', 'D', 'B', ' '}, 5, ""};
  return {"unsigned char data[] = { \r\n", {',', '\r', '\n'}, 3, "\r\n};"};
}

// The line break, all eight bytes of it copied (the room is there).
inline char* PutLineBreak(char* at, const Texts& texts) {
  std::memcpy(at, texts.line_break.data(), texts.line_break.size());
  return at + texts.line_break_length;
}

// The output text gathers here and goes out in large writes. Making the
// text and writing it take about as long each, so for a long text a second
// thread writes the buffers made while the next one is made: the run then
// lasts little longer than the writing alone. For a short one the thread,
// its wake-ups and a second buffer cost more than they save (measured here:
// 1.2 times as long at an input of 1 to 2 MiB, even at 4 MiB, 0.9 at
// 6 MiB, 0.8 at 8 MiB), so the text goes out from this thread until
// `thread_from` bytes of it have; a text that fits one buffer goes out in
// one write. The buffers are not cleared: every byte written is made first.
class OutBuffer {
 public:
  static constexpr int kMostDepth = 4;

  // `size` bytes gathered between writes; up to `depth` buffers (2 to
  // kMostDepth) made ahead of the writer.
  OutBuffer(std::FILE* out, std::size_t size, std::uint64_t thread_from, int depth)
      : out_(out), size_(size), thread_from_(thread_from), depth_(static_cast<std::uint64_t>(depth)) {
    buffers_[0] = std::make_unique_for_overwrite<char[]>(size);
  }
  ~OutBuffer() { Finish(); }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  // Room for at least `bytes` more, which the size must allow; false once a
  // write has failed.
  bool Reserve(std::size_t bytes) {
    if (size_ - fill_ >= bytes) return Ok();
    return Hand();
  }
  char* End() { return Filling() + fill_; }
  // One past the buffer being filled.
  char* Limit() { return Filling() + size_; }
  void SetEnd(const char* end) { fill_ = static_cast<std::size_t>(end - Filling()); }
  void Put(std::string_view text) {
    std::memcpy(End(), text.data(), text.size());
    fill_ += text.size();
  }
  // Everything written, and the writer gone; true when every write succeeded.
  bool Finish() {
    if (!writer_.joinable()) {
      WriteHere();
      return Ok();
    }
    Hand();
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    writer_.join();
    return Ok();
  }

 private:
  char* Filling() { return buffers_[made_ % depth_].get(); }
  bool Ok() const { return ok_.load(std::memory_order_relaxed); }
  void WriteHere() {
    if (fill_ > 0 && Ok() && std::fwrite(Filling(), 1, fill_, out_) != fill_) ok_ = false;
    written_here_ += fill_;
    fill_ = 0;
  }
  // The filled buffer to the writer, and the next one to fill once the
  // writer is done with what it held.
  bool Hand() {
    if (!writer_.joinable()) {
      if (written_here_ < thread_from_) {
        WriteHere();
        return Ok();
      }
      writer_ = std::thread([this] { WriteLoop(); });
    }
    if (fill_ > 0 && Ok()) {
      std::unique_lock lock(mutex_);
      sizes_[made_ % depth_] = fill_;
      ++made_;
      work_.notify_one();
      idle_.wait(lock, [this] { return made_ - written_ < depth_; });
    }
    // Made when first needed: a run that never gets this far ahead of the
    // writer never touches it.
    std::unique_ptr<char[]>& next = buffers_[made_ % depth_];
    if (!next) next = std::make_unique_for_overwrite<char[]>(size_);
    fill_ = 0;
    return Ok();
  }
  void WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return written_ < made_ || stopping_; });
      if (written_ == made_) return;
      const char* const full = buffers_[written_ % depth_].get();
      const std::size_t size = sizes_[written_ % depth_];
      lock.unlock();
      // After a failed write the rest is not tried.
      const bool written = !Ok() || std::fwrite(full, 1, size, out_) == size;
      lock.lock();
      if (!written) ok_ = false;
      ++written_;
      idle_.notify_one();
    }
  }

  std::FILE* out_;
  std::size_t size_;
  std::uint64_t thread_from_;
  std::uint64_t depth_;
  std::uint64_t written_here_ = 0;  // bytes written by this thread, before the writer started
  std::array<std::unique_ptr<char[]>, kMostDepth> buffers_;
  std::array<std::size_t, kMostDepth> sizes_{};  // of the buffers handed
  std::size_t fill_ = 0;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::uint64_t made_ = 0;     // buffers handed to the writer; changed under the lock
  std::uint64_t written_ = 0;  // of them, those it has written; under the lock
  bool stopping_ = false;
  std::atomic<bool> ok_ = true;  // read before every run of lines, without the lock
  std::thread writer_;
};

// A long text's blocks taken on disk before it is written, past the file's
// end, so that nothing shows in them but what is written: each write then
// finds its blocks where every page of it had to reserve its own (measured
// here: 246 MB written in about 35 ms where they took 50). Those the text
// leaves unused are given back once it is written, so that the file ends as
// it would have without.
class Preallocation {
 public:
  Preallocation(std::FILE* out, std::uint64_t most) {
    const int fd = fileno(out);
    struct stat status {};
    const off_t start = ftello(out);
    if (fd < 0 || start < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
    fd_ = fd;
    // A file system without it, or a disk too full, leaves the writes as
    // they were; what was taken all the same goes back with the rest.
    static_cast<void>(fallocate(fd, FALLOC_FL_KEEP_SIZE, start, static_cast<off_t>(most)));
  }
  ~Preallocation() { GiveBack(); }
  Preallocation(const Preallocation&) = delete;
  Preallocation& operator=(const Preallocation&) = delete;

  // The blocks past the file's end given back, the stream flushed first:
  // truncated to its own length, the file keeps every byte. True unless
  // that failed.
  bool GiveBack() {
    if (fd_ < 0) return true;
    struct stat status {};
    const bool given = fstat(fd_, &status) == 0 && ftruncate(fd_, status.st_size) == 0;
    fd_ = -1;
    return given;
  }

 private:
  int fd_ = -1;  // none: nothing taken
};

// Writes one number without its comma, as the first on a line.
inline char* PutFirst(char* at, std::uint8_t byte) {
  std::memcpy(at, reinterpret_cast<const char*>(&kNumbers.text[byte]) + 1, 3);
  return at + kNumbers.length[byte] - 1;
}

inline char* PutNumber(char* at, std::uint8_t byte) {
  std::memcpy(at, &kNumbers.text[byte], 4);
  return at + kNumbers.length[byte];
}

// Eight numbers from the eight bytes of `word`, lowest first.
inline char* PutEight(char* at, std::uint64_t word) {
  for (int k = 0; k < 8; ++k, word >>= 8) at = PutNumber(at, static_cast<std::uint8_t>(word));
  return at;
}

// A whole line behind the line break: kPerLine numbers from `bytes`. The
// input is loaded eight bytes at a time (the last three as the top of the
// word that ends with them), and the counts are fixed, so that the loop is
// all stores and the pointer's additions.
inline char* PutLine(char* at, const std::uint8_t* bytes) {
  static_assert(kPerLine == 19);
  if constexpr (std::endian::native != std::endian::little) {
    at = PutFirst(at, bytes[0]);
    for (std::uint64_t i = 1; i < kPerLine; ++i) at = PutNumber(at, bytes[i]);
    return at;
  }
  std::uint64_t first, second, third;
  std::memcpy(&first, bytes, 8);
  std::memcpy(&second, bytes + 8, 8);
  std::memcpy(&third, bytes + 11, 8);
  at = PutFirst(at, static_cast<std::uint8_t>(first));
  for (int k = 1; k < 8; ++k) at = PutNumber(at, static_cast<std::uint8_t>(first >> (8 * k)));
  at = PutEight(at, second);
  for (int k = 5; k < 8; ++k) at = PutNumber(at, static_cast<std::uint8_t>(third >> (8 * k)));
  return at;
}

// Writes `count` numbers, each behind a comma. The input is loaded eight
// bytes at a time: one load instead of eight keeps the loop on its stores.
inline char* PutNumbers(char* at, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      at = PutEight(at, word);
    }
  }
  for (; i < count; ++i) at = PutNumber(at, bytes[i]);
  return at;
}

// Whole lines, each behind its line break, a number at a time.
char* PutLinesScalar(char* at, const std::uint8_t* bytes, std::size_t lines, const Texts& texts) {
  for (; lines > 0; --lines, bytes += kPerLine) {
    at = PutLine(PutLineBreak(at, texts), bytes);
  }
  return at;
}

#ifdef BYTEWEAVE_VECTOR_LINES
#define BYTEWEAVE_VECTOR_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))

// Sixteen numbers at once: each byte becomes the four characters ",HTO"
// of a 32-bit lane, the hundreds and tens kept only where the number has
// them (and the comma only where `lanes` has its bit), and the kept
// characters are packed together. All 64 bytes are stored; those past the
// numbers are overwritten by what follows.
BYTEWEAVE_VECTOR_TARGET inline char* PutSixteen(char* at, __m128i bytes, std::uint64_t lanes) {
  const __m512i n = _mm512_cvtepu8_epi32(bytes);
  // n / 10 and n / 100, exact for every byte.
  const __m512i tens = _mm512_srli_epi32(_mm512_mullo_epi32(n, _mm512_set1_epi32(205)), 11);
  const __m512i hundreds = _mm512_srli_epi32(_mm512_mullo_epi32(n, _mm512_set1_epi32(41)), 12);
  const __m512i ones = _mm512_sub_epi32(n, _mm512_mullo_epi32(tens, _mm512_set1_epi32(10)));
  const __m512i tens_digit = _mm512_sub_epi32(tens, _mm512_mullo_epi32(hundreds, _mm512_set1_epi32(10)));
  const __m512i text = _mm512_or_si512(
      _mm512_set1_epi32(0x3030302C),
      _mm512_or_si512(_mm512_slli_epi32(hundreds, 8),
                      _mm512_or_si512(_mm512_slli_epi32(tens_digit, 16), _mm512_slli_epi32(ones, 24))));
  // A nonzero byte for each character kept: the comma, the hundreds where
  // there are some, the tens where the number is 10 or more, the ones.
  const __m512i kept = _mm512_or_si512(_mm512_set1_epi32(0x01000001),
                                       _mm512_or_si512(_mm512_slli_epi32(hundreds, 8), _mm512_slli_epi32(tens, 16)));
  const __mmask64 mask = _mm512_test_epi8_mask(kept, kept) & lanes;
  _mm512_storeu_si512(at, _mm512_maskz_compress_epi8(mask, text));
  return at + _mm_popcnt_u64(mask);
}

// Whole lines, each behind its line break: the first sixteen numbers at
// once (the first without its comma), the last three a number at a time.
BYTEWEAVE_VECTOR_TARGET char* PutLinesVector(char* at, const std::uint8_t* bytes, std::size_t lines,
                                             const Texts& texts) {
  static_assert(kPerLine == 19);
  for (; lines > 0; --lines, bytes += kPerLine) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    at = PutSixteen(PutLineBreak(at, texts), sixteen, ~std::uint64_t{1});
    at = PutNumber(at, bytes[16]);
    at = PutNumber(at, bytes[17]);
    at = PutNumber(at, bytes[18]);
  }
  return at;
}
#endif

char* PutLinesWith(LineMaker maker, char* at, const std::uint8_t* bytes, std::size_t lines, const Texts& texts) {
#ifdef BYTEWEAVE_VECTOR_LINES
  if (maker == LineMaker::Vector) return PutLinesVector(at, bytes, lines, texts);
#endif
  static_cast<void>(maker);
  return PutLinesScalar(at, bytes, lines, texts);
}

}  // namespace

std::optional<Output> ParseOption(std::string_view option) {
  if (option.size() != 2 || (option[0] != '/' && option[0] != '\\')) return std::nullopt;
  switch (option[1]) {
    case 'A': case 'a': return Output::Asm;
    case 'C': case 'c': return Output::C;
    default: return std::nullopt;
  }
}

const char* Extension(Output output) { return output == Output::Asm ? "ASM" : "C"; }

bool HasLineMaker(LineMaker maker) {
#ifdef BYTEWEAVE_VECTOR_LINES
  // What the C library found of the processor at its start: asking the
  // processor again costs more than a small file's conversion on a virtual
  // machine.
  if (maker == LineMaker::Vector) {
    return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) && CPU_FEATURE_ACTIVE(AVX512_VBMI2) &&
           CPU_FEATURE_ACTIVE(POPCNT);
  }
#endif
  return maker == LineMaker::Scalar;
}

std::optional<std::uint64_t> FileLenCalc(std::FILE* in) {
  struct stat status {};
  if (fstat(fileno(in), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
    return std::nullopt;
  }
  if (std::fseek(in, 0, SEEK_END) != 0) return std::nullopt;
  const long end = std::ftell(in);
  if (std::fseek(in, 0, SEEK_SET) != 0 || end < 0) return std::nullopt;
  return static_cast<std::uint64_t>(end);
}

std::uint16_t Procent(std::uint64_t x, std::uint64_t file_lenght) {
  const float quotient = static_cast<float>(x) / (static_cast<float>(file_lenght) / 100.0f);
  if (!(quotient < 100.0f)) return 100;  // also a quotient that is no number
  return static_cast<std::uint16_t>(quotient);
}

Written WriteText(std::FILE* in, std::FILE* out, std::optional<std::uint64_t> length, Output output,
                  PutProcentFn put_procent) {
  return WriteText(in, out, length, output, put_procent,
                   HasLineMaker(LineMaker::Vector) ? LineMaker::Vector : LineMaker::Scalar);
}

Written WriteText(std::FILE* in, std::FILE* out, std::optional<std::uint64_t> length, Output output,
                  PutProcentFn put_procent, LineMaker maker) {
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  // A line break and a full line, with room for the copies past their lengths.
  static constexpr std::size_t kMostPerLine = 8 + kPerLine * 8;
  // Text written from this thread goes out a quarter of a megabyte at a
  // time, in pages used over and over (fresh ones cost more to touch than
  // the writes they spare); the writer thread takes a megabyte at a time,
  // as few hand-overs as pay.
  static constexpr std::size_t kMostTextHere = std::size_t{256} << 10;
  static constexpr std::size_t kMostText = std::size_t{1} << 20;
  const Texts texts = TextsOf(output);
  // The bytes run to the input's end whatever its length said: a file of
  // /proc says 0 and holds more, a file may have grown. The percentage goes
  // by the length alone, and only a length of some bytes makes one.
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t file_lenght = length.value_or(0);
  // The writer thread from the start for an input long enough, never for a
  // shorter one, and for one of no known length once its text has run as
  // long as that of one long enough.
  static constexpr std::uint64_t kThreadFrom = std::uint64_t{4} << 20;
  const std::uint64_t thread_from = file_lenght >= kThreadFrom ? 0
                                    : file_lenght > 0          ? std::numeric_limits<std::uint64_t>::max()
                                                               : 4 * kThreadFrom;
  // The buffers fit the input as its length says: the input whole, its text
  // as long as it can be (every number ",255") and the room the last line's
  // copies take, up to 64 KiB of input and the text's most at a time.
  // Without a length they take those most.
  std::size_t chunk_size = kChunk;
  std::size_t text_size = kMostText;
  std::uint64_t text_most = 0;  // the longest text the length allows
  if (file_lenght > 0) {
    const std::uint64_t lines = (file_lenght + kPerLine - 1) / kPerLine;
    text_most = texts.begin.size() + 4 * file_lenght + (lines - 1) * texts.line_break_length + texts.end.size();
    const std::uint64_t most = text_most + kMostPerLine;
    chunk_size = static_cast<std::size_t>(std::min<std::uint64_t>(file_lenght, kChunk));
    text_size = static_cast<std::size_t>(std::min<std::uint64_t>(most, thread_from == 0 ? kMostText : kMostTextHere));
  }
  // Two buffers, or for a long text four: over a long run the writes and
  // the making go at uneven paces, and two more buffers keep each from
  // waiting on the other (measured here: at an input of 64 MiB 0.9 of cat
  // writing the same text where two took 1.05; even at 32 MiB; at 16 MiB
  // and less their fresh pages cost more than they save).
  static constexpr std::uint64_t kDeepFrom = std::uint64_t{32} << 20;
  const int depth = file_lenght >= kDeepFrom ? OutBuffer::kMostDepth : 2;
  const auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(chunk_size);
  // For a text long enough to be written from the writer thread; a short
  // one's writes cost less than the two calls.
  std::optional<Preallocation> preallocation;
  if (thread_from == 0) preallocation.emplace(out, text_most);
  OutBuffer buffer(out, text_size, thread_from, depth);
  const auto next_of = [&](std::uint64_t done, std::uint16_t shown) {
    const std::uint64_t next = progress::NextChange(done, file_lenght, shown, Procent);
    return next > file_lenght ? kNone : next;
  };

  buffer.Reserve(texts.begin.size());
  buffer.Put(texts.begin);
  std::uint64_t done = 0;    // bytes converted
  std::uint64_t column = 0;  // numbers on the current line
  std::uint16_t shown = 0;
  std::uint64_t next_change = next_of(0, shown);
  for (;;) {
    const std::size_t got = std::fread(chunk.get(), 1, chunk_size, in);
    if (got == 0 && std::ferror(in)) return Written::ReadError;
    if (got == 0) break;  // the input's end
    const std::uint8_t* from = chunk.get();
    const std::uint8_t* const end = from + got;
    while (from < end) {
      if (!buffer.Reserve(kMostPerLine)) return Written::WriteError;
      // Lines go in while a whole one still fits, up to the chunk's end or
      // the next new percentage; the buffer is asked again only then.
      char* to = buffer.End();
      char* const last_line = buffer.Limit() - kMostPerLine;
      const std::uint8_t* const start = from;
      const std::uint8_t* const stop =
          from + std::min<std::uint64_t>(static_cast<std::uint64_t>(end - from), next_change - done);
      do {
        if (column == kPerLine) {
          const std::size_t lines = std::min(static_cast<std::size_t>(stop - from) / kPerLine,
                                             static_cast<std::size_t>(buffer.Limit() - to) / kMostPerLine);
          if (lines > 0) {
            to = PutLinesWith(maker, to, from, lines, texts);
            from += lines * kPerLine;
            continue;
          }
          to = PutLineBreak(to, texts);
          column = 0;
        }
        std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(stop - from), kPerLine - column);
        column += count;
        if (column == count) {
          to = PutFirst(to, *from++);
          --count;
        }
        to = PutNumbers(to, from, count);
        from += count;
      } while (from < stop && to <= last_line);
      done += static_cast<std::uint64_t>(from - start);
      buffer.SetEnd(to);
      if (done == next_change) {
        put_procent(done);
        shown = Procent(done, file_lenght);
        next_change = next_of(done, shown);
      }
    }
  }
  buffer.Reserve(texts.end.size());
  buffer.Put(texts.end);
  const bool written = buffer.Finish() && std::fflush(out) == 0;
  return written && (!preallocation || preallocation->GiveBack()) ? Written::InFull : Written::WriteError;
}
