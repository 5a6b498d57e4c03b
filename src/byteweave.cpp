#include "byteweave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint64_t kPerLine = 19;  // numbers on every line but the last

// "%u" of every byte value behind its separating comma, so that each number
// costs one fixed 4-byte copy and a table look-up instead of a printf.
struct Number {
  std::array<char, 4> text;  // ",0" to ",255", unused places zero
  std::uint8_t length;       // 2 to 4
};

constexpr std::array<Number, 256> kNumbers = [] {
  std::array<Number, 256> numbers{};
  for (int value = 0; value < 256; ++value) {
    Number& n = numbers[static_cast<std::size_t>(value)];
    std::array<char, 3> digits{};
    int count = 0;
    for (int rest = value; count == 0 || rest > 0; rest /= 10) {
      digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + rest % 10);
    }
    n.text[0] = ',';
    for (int i = 0; i < count; ++i) {
      n.text[static_cast<std::size_t>(i + 1)] = digits[static_cast<std::size_t>(count - 1 - i)];
    }
    n.length = static_cast<std::uint8_t>(count + 1);
  }
  return numbers;
}();

// The fixed pieces of each text. A line break stands before the first number
// of a line, so nothing has to be taken back when the input ends.
struct Texts {
  std::string_view begin;  // before the first number
  std::string_view lineBreak;  // between the 19th number and the next
  std::string_view end;    // after the last number, or after `begin` when empty
};

constexpr Texts TextsOf(Output output) {
  if (output == Output::Asm) return {"DB ", "\r\nDB ", ""};
  return {"unsigned char data[] = { \r\n", ",\r\n", "\r\n};"};
}

// The first byte number after `done` whose percentage is not `shown`;
// file_lenght + 1 when there is none. The percentage never falls as x grows
// (each step of it rounds monotonically), so a bisection finds the edge.
std::uint64_t NextChange(std::uint64_t done, std::uint16_t shown, std::uint64_t file_lenght) {
  if (done >= file_lenght || Procent(file_lenght, file_lenght) == shown) return file_lenght + 1;
  std::uint64_t lo = done + 1;      // may still show `shown`
  std::uint64_t hi = file_lenght;   // shows something else
  while (lo < hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    if (Procent(mid, file_lenght) == shown) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The output text gathers here and goes out in large writes.
class OutBuffer {
 public:
  explicit OutBuffer(std::FILE* out) : out_(out), data_(kSize) {}

  // Room for at least `bytes` more; false once a write has failed.
  bool Reserve(std::size_t bytes) {
    if (kSize - fill_ >= bytes) return ok_;
    return Flush();
  }
  char* At() { return data_.data() + fill_; }
  void Advance(std::size_t bytes) { fill_ += bytes; }
  void Put(std::string_view text) {
    std::memcpy(At(), text.data(), text.size());
    fill_ += text.size();
  }
  bool Flush() {
    if (ok_ && fill_ > 0) ok_ = std::fwrite(data_.data(), 1, fill_, out_) == fill_;
    fill_ = 0;
    return ok_;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 18;
  std::FILE* out_;
  std::vector<char> data_;
  std::size_t fill_ = 0;
  bool ok_ = true;
};

// Writes one number without its comma, as the first on a line.
inline void PutFirst(OutBuffer& buffer, std::uint8_t byte) {
  const Number& n = kNumbers[byte];
  std::memcpy(buffer.At(), n.text.data() + 1, 3);
  buffer.Advance(n.length - 1u);
}

// Writes `count` numbers, each behind a comma.
inline void PutRun(OutBuffer& buffer, const std::uint8_t* bytes, std::size_t count) {
  char* at = buffer.At();
  char* const start = at;
  for (std::size_t i = 0; i < count; ++i) {
    const Number& n = kNumbers[bytes[i]];
    std::memcpy(at, n.text.data(), 4);
    at += n.length;
  }
  buffer.Advance(static_cast<std::size_t>(at - start));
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

std::uint64_t FileLenCalc(std::FILE* in) {
  if (std::fseek(in, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(in);
  if (std::fseek(in, 0, SEEK_SET) != 0 || end < 0) return 0;
  return static_cast<std::uint64_t>(end);
}

std::uint16_t Procent(std::uint64_t x, std::uint64_t file_lenght) {
  const float quotient = static_cast<float>(x) / (static_cast<float>(file_lenght) / 100.0f);
  if (!(quotient < 100.0f)) return 100;  // also a quotient that is no number
  return static_cast<std::uint16_t>(quotient);
}

bool WriteText(std::FILE* in, std::FILE* out, std::uint64_t file_lenght, Output output,
               PutProcentFn put_procent) {
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  static constexpr std::size_t kMostPerRun = 8 + kPerLine * 4;  // a line break and a full line
  const Texts texts = TextsOf(output);
  std::vector<std::uint8_t> chunk(kChunk);
  OutBuffer buffer(out);

  buffer.Reserve(texts.begin.size());
  buffer.Put(texts.begin);
  std::uint64_t done = 0;    // bytes converted
  std::uint64_t column = 0;  // numbers on the current line
  std::uint16_t shown = 0;
  std::uint64_t next_change = NextChange(0, shown, file_lenght);
  while (done < file_lenght) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, file_lenght - done));
    const std::size_t got = std::fread(chunk.data(), 1, want, in);
    if (got == 0) break;  // the input is shorter than it was
    const std::uint8_t* at = chunk.data();
    const std::uint8_t* const end = at + got;
    while (at < end) {
      if (!buffer.Reserve(kMostPerRun)) return false;
      if (column == kPerLine) {
        buffer.Put(texts.lineBreak);
        column = 0;
      }
      std::uint64_t count = std::min<std::uint64_t>(
          {static_cast<std::uint64_t>(end - at), kPerLine - column, next_change - done});
      if (column == 0) {
        // The first number of a line has no comma in front of it.
        PutFirst(buffer, *at);
        ++at, ++done, ++column, --count;
      }
      PutRun(buffer, at, static_cast<std::size_t>(count));
      at += count, done += count, column += count;
      if (done == next_change) {
        put_procent(done);
        shown = Procent(done, file_lenght);
        next_change = NextChange(done, shown, file_lenght);
      }
    }
  }
  buffer.Reserve(texts.end.size());
  buffer.Put(texts.end);
  return buffer.Flush() && std::fflush(out) == 0;
}
