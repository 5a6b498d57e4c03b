#include "byteweave.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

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

// The output text gathers here and goes out in large writes. Making the
// text and writing it take about as long each, so a second thread writes one
// buffer while the next is made: the run then lasts little longer than the
// writing alone.
class OutBuffer {
 public:
  explicit OutBuffer(std::FILE* out) : out_(out), buffers_{std::vector<char>(kSize), std::vector<char>(kSize)} {
    writer_ = std::thread([this] { WriteLoop(); });
  }
  ~OutBuffer() { Finish(); }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  // Room for at least `bytes` more; false once a write has failed.
  bool Reserve(std::size_t bytes) {
    if (kSize - fill_ >= bytes) return Ok();
    return Hand();
  }
  char* End() { return Filling().data() + fill_; }
  void SetEnd(const char* end) { fill_ = static_cast<std::size_t>(end - Filling().data()); }
  void Put(std::string_view text) {
    std::memcpy(End(), text.data(), text.size());
    fill_ += text.size();
  }
  // Everything written, and the writer gone; true when every write succeeded.
  bool Finish() {
    if (!writer_.joinable()) return Ok();
    Hand();
    {
      std::unique_lock lock(mutex_);
      idle_.wait(lock, [this] { return !handed_; });
      stopping_ = true;
    }
    work_.notify_one();
    writer_.join();
    return Ok();
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 20;

  std::vector<char>& Filling() { return buffers_[filling_]; }
  bool Ok() const { return ok_.load(std::memory_order_relaxed); }
  // The filled buffer to the writer, once it is done with the other one.
  bool Hand() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !handed_; });
    if (fill_ > 0 && ok_) {
      handed_ = true;
      handed_size_ = fill_;
      filling_ ^= 1;
      work_.notify_one();
    }
    fill_ = 0;
    return ok_;
  }
  void WriteLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [this] { return handed_ || stopping_; });
      if (!handed_) return;
      const std::vector<char>& full = buffers_[filling_ ^ 1];
      const std::size_t size = handed_size_;
      lock.unlock();
      const bool written = std::fwrite(full.data(), 1, size, out_) == size;
      lock.lock();
      if (!written) ok_ = false;
      handed_ = false;
      idle_.notify_one();
    }
  }

  std::FILE* out_;
  std::array<std::vector<char>, 2> buffers_;
  int filling_ = 0;  // the buffer being made; the other one may be being written
  std::size_t fill_ = 0;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  bool handed_ = false;  // the other buffer is the writer's
  std::size_t handed_size_ = 0;
  bool stopping_ = false;
  std::atomic<bool> ok_ = true;  // read at every line, without the lock
  std::thread writer_;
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

// Writes `count` numbers, each behind a comma. The input is loaded eight
// bytes at a time: one load instead of eight keeps the loop on its stores.
inline char* PutNumbers(char* at, const std::uint8_t* bytes, std::size_t count) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      for (int k = 0; k < 8; ++k, word >>= 8) at = PutNumber(at, static_cast<std::uint8_t>(word));
    }
  }
  for (; i < count; ++i) at = PutNumber(at, bytes[i]);
  return at;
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
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  // A line break and a full line, with room for the copies past their lengths.
  static constexpr std::size_t kMostPerLine = 8 + kPerLine * 8;
  const Texts texts = TextsOf(output);
  std::vector<std::uint8_t> chunk(kChunk);
  OutBuffer buffer(out);
  // The bytes run to the input's end whatever its length said: a file of
  // /proc says 0 and holds more, a file may have grown. The percentage goes
  // by the length alone, and only a length of some bytes makes one.
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t file_lenght = length.value_or(0);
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
    const std::size_t got = std::fread(chunk.data(), 1, kChunk, in);
    if (got == 0 && std::ferror(in)) return Written::ReadError;
    if (got == 0) break;  // the input's end
    const std::uint8_t* from = chunk.data();
    const std::uint8_t* const end = from + got;
    while (from < end) {
      if (!buffer.Reserve(kMostPerLine)) return Written::WriteError;
      char* to = buffer.End();
      if (column == kPerLine) {
        std::memcpy(to, texts.line_break.data(), texts.line_break.size());
        to += texts.line_break_length;
        column = 0;
      }
      // Up to the line's end, the chunk's end or the next new percentage.
      std::uint64_t count = std::min<std::uint64_t>(
          {static_cast<std::uint64_t>(end - from), kPerLine - column, next_change - done});
      done += count, column += count;
      if (column == count) {
        to = PutFirst(to, *from++);
        --count;
      }
      to = PutNumbers(to, from, static_cast<std::size_t>(count));
      from += count;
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
  return buffer.Finish() && std::fflush(out) == 0 ? Written::InFull : Written::WriteError;
}
