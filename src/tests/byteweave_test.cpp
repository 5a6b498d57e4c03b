// The conversion on its own: the option, the length, the percentage and the
// two texts, byte for byte.
#include "byteweave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

File TempFileWith(const Bytes& bytes) {
  File file(std::tmpfile(), &std::fclose);
  if (file && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  if (file) std::rewind(file.get());
  return file;
}

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// The bytes as the lines of numbers they must become: 19 to a line.
std::vector<std::string> NumberLines(const Bytes& bytes) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 19 == 0) lines.emplace_back();
    else lines.back() += ',';
    lines.back() += std::to_string(bytes[i]);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& between) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? between : "") + lines[i];
  return text;
}

std::string AsmText(const std::vector<std::string>& lines) { return "DB " + Join(lines, "\r\nDB "); }
std::string CText(const std::vector<std::string>& lines) {
  return "unsigned char data[] = { \r\n" + Join(lines, ",\r\n") + "\r\n};";
}

Bytes Counting(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
  return bytes;
}

void IgnoreProcent(std::uint64_t) {}

std::vector<std::uint64_t> calls;
void RecordProcent(std::uint64_t x) { calls.push_back(x); }

std::string Convert(const Bytes& bytes, Output output, PutProcentFn put_procent = IgnoreProcent) {
  File in = TempFileWith(bytes);
  File out(std::tmpfile(), &std::fclose);
  EXPECT_EQ(WriteText(in.get(), out.get(), bytes.size(), output, put_procent), Written::InFull);
  return ReadAll(out.get());
}

std::string ConvertWith(LineMaker maker, const Bytes& bytes, Output output) {
  File in = TempFileWith(bytes);
  File out(std::tmpfile(), &std::fclose);
  EXPECT_EQ(WriteText(in.get(), out.get(), bytes.size(), output, IgnoreProcent, maker), Written::InFull);
  return ReadAll(out.get());
}

TEST(ByteweaveText, TheExamplesLiterally) {
  EXPECT_EQ(Convert({1, 255, 0}, Output::Asm), "DB 1,255,0");
  EXPECT_EQ(Convert({1, 255, 0}, Output::C), "unsigned char data[] = { \r\n1,255,0\r\n};");
  EXPECT_EQ(Convert({}, Output::Asm), "DB ");
  EXPECT_EQ(Convert({}, Output::C), "unsigned char data[] = { \r\n\r\n};");
}

TEST(ByteweaveText, BothTextsOfEachInput) {
  Bytes sprite = {0, 9, 0, 9};  // a 9 x 9 sprite image
  for (std::uint8_t pixel : Random(81, 1)) sprite.push_back(pixel);
  struct Row {
    const char* name;
    Bytes input;
    std::vector<std::string> lines;  // empty: NumberLines of the input
    std::size_t line_count;
  };
  const std::vector<Row> rows = {
      {"empty", {}, {}, 0},
      {"one byte", {7}, {"7"}, 1},
      {"three bytes", {1, 255, 0}, {"1,255,0"}, 1},
      {"CR LF and 26 stay bytes", {'A', 13, 10, 26, 'B'}, {"65,13,10,26,66"}, 1},
      {"19 bytes", Counting(19), {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18"}, 1},
      {"20 bytes", Counting(20), {"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18", "19"}, 2},
      {"38 bytes", Counting(38), {}, 2},
      {"85-byte sprite", sprite, {}, 5},
      {"one input chunk less one", Random(65535, 2), {}, 3450},
      {"one input chunk", Random(65536, 3), {}, 3450},
      {"several chunks and buffer flushes", Random(3 * 65536 + 7, 4), {}, 10349},
      // 19 and 256 have no common divisor: every value at every place of a line.
      {"every value at every place", Counting(19 * 256), {}, 256},
  };
  // Each way of making lines this processor has; a conversion without one
  // named takes the fastest.
  struct Maker {
    const char* name;
    std::optional<LineMaker> maker;
  };
  const Maker makers[] = {{"the fastest", std::nullopt}, {"a number at a time", LineMaker::Scalar},
                          {"vector instructions", LineMaker::Vector}};
  for (const Maker& maker : makers) {
    if (maker.maker && !HasLineMaker(*maker.maker)) continue;
    SCOPED_TRACE(maker.name);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const std::vector<std::string> lines = row.lines.empty() ? NumberLines(row.input) : row.lines;
      EXPECT_EQ(lines.size(), row.line_count);
      const auto convert = [&](Output output) {
        return maker.maker ? ConvertWith(*maker.maker, row.input, output) : Convert(row.input, output);
      };
      EXPECT_EQ(convert(Output::Asm), AsmText(lines));
      EXPECT_EQ(convert(Output::C), CText(lines));
    }
  }
}

TEST(ByteweaveText, TheLastLineOfTheSpriteHoldsNine) {
  Bytes sprite = {0, 9, 0, 9};
  sprite.resize(85, 255);
  const std::string text = Convert(sprite, Output::C);
  EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 5) + 2),
            "255,255,255,255,255,255,255,255,255\r\n};");
}

// The DOS program counted in single precision, which stops counting at
// 16,777,216; past it every byte must still come out, in order.
TEST(ByteweaveText, InputsBeyondSinglePrecisionLoseNoByte) {
  Bytes input(16777216 + 3, 0);
  input[input.size() - 3] = 1, input[input.size() - 2] = 2, input[input.size() - 1] = 3;
  input[16777216 - 1] = 9;
  EXPECT_EQ(Convert(input, Output::Asm), AsmText(NumberLines(input)));
}

// The text ends where the input does, whatever length was given; the
// percentage goes by that length and stops at it.
TEST(ByteweaveText, TheTextEndsWhereTheInputEnds) {
  // Every byte of a body of 25 or of 10 bytes shows a new percentage.
  const auto up_to = [](std::uint64_t last) {
    std::vector<std::uint64_t> xs;
    for (std::uint64_t x = 1; x <= last; ++x) xs.push_back(x);
    return xs;
  };
  struct Row {
    const char* name;
    std::uint64_t length;
    std::vector<std::uint64_t> calls;
  };
  const Row rows[] = {
      {"a length past the end", 25, up_to(20)},
      {"a length of 0, as a file of /proc gives", 0, {}},
      {"a length short of the end", 10, up_to(10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    File in = TempFileWith(Counting(20));
    File out(std::tmpfile(), &std::fclose);
    calls.clear();
    ASSERT_EQ(WriteText(in.get(), out.get(), row.length, Output::C, RecordProcent), Written::InFull);
    EXPECT_EQ(ReadAll(out.get()), CText(NumberLines(Counting(20))));
    EXPECT_EQ(calls, row.calls);
  }
}

// The buffers are sized by the length given, the writer thread started by
// it or by how long the text has run, and a long text's room on disk taken
// by it: a length that is wrong, or none, must still give the whole text,
// and the file must take no more room than its bytes.
TEST(ByteweaveText, TheWholeTextWhateverLengthIsGiven) {
  struct Row {
    const char* name;
    std::size_t size;
    std::optional<std::uint64_t> length;
  };
  const Row rows[] = {
      {"a length far short of the bytes", 200000, 1},
      {"a length of 0", 200000, 0},
      {"no length, a text long enough for the writer thread", (5 << 20) + 11, std::nullopt},
      {"a length long enough for the writer thread, the bytes short of it", 300000, 64 << 20},
      {"a length long enough for four buffers, the bytes going round them", (3 << 20) + 5, 64 << 20},
      {"the length of the bytes, long enough for the writer thread", (4 << 20) + 3, (4 << 20) + 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes bytes = Random(row.size, 12);
    File in = TempFileWith(bytes);
    File out(std::tmpfile(), &std::fclose);
    ASSERT_EQ(WriteText(in.get(), out.get(), row.length, Output::Asm, IgnoreProcent), Written::InFull);
    const std::string text = AsmText(NumberLines(bytes));
    EXPECT_TRUE(ReadAll(out.get()) == text);
    // Its blocks, and at most a few of the file system's own for them.
    struct stat status {};
    ASSERT_EQ(fstat(fileno(out.get()), &status), 0);
    EXPECT_EQ(static_cast<std::size_t>(status.st_size), text.size());
    const std::uint64_t blocks_of_text = (text.size() + 4095) / 4096 * 4096;
    EXPECT_LE(static_cast<std::uint64_t>(status.st_blocks) * 512, blocks_of_text + (64 << 10));
  }
}

TEST(ByteweaveText, AnOutputThatCannotBeWrittenIsReported) {
  File full(std::fopen("/dev/full", "wb"), &std::fclose);
  ASSERT_TRUE(full) << "no /dev/full";
  // Written from this thread, in one write and in several; by the writer
  // thread from two buffers and from four.
  struct Row {
    std::size_t size;
    std::uint64_t length;
  };
  const Row rows[] = {{3, 3}, {1 << 20, 1 << 20}, {5 << 20, 5 << 20}, {5 << 20, 64 << 20}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.size) + " bytes, a length of " + std::to_string(row.length));
    File in = TempFileWith(Random(row.size, 5));
    EXPECT_EQ(WriteText(in.get(), full.get(), row.length, Output::Asm, IgnoreProcent), Written::WriteError);
  }
}

// An input stream over `bytes` that fails with EIO once they are read, as a
// disk with a bad block does part-way through a file.
struct FailingSource {
  Bytes bytes;
  std::size_t at = 0;
  bool fail;  // else it ends there, as a pipe does
};

File StreamOver(FailingSource& source) {
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* into, std::size_t size) -> ssize_t {
    auto& s = *static_cast<FailingSource*>(cookie);
    if (s.at == s.bytes.size()) {
      if (!s.fail) return 0;
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, std::min<std::size_t>(s.bytes.size() - s.at, 1000));
    std::memcpy(into, s.bytes.data() + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
  };
  return File(fopencookie(&source, "rb", io), &std::fclose);
}

TEST(ByteweaveText, AReadErrorIsReportedAndAStreamIsReadToItsEnd) {
  const Bytes bytes = Random(70000, 8);
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "EIO part-way" : "a stream of unknown length");
    FailingSource source{bytes, 0, fail};
    File in = StreamOver(source);
    ASSERT_TRUE(in);
    File out(std::tmpfile(), &std::fclose);
    calls.clear();
    // Asked for more than there is: a read error must not pass for the end.
    const std::optional<std::uint64_t> length =
        fail ? std::optional<std::uint64_t>(bytes.size() + 10) : std::nullopt;
    const Written written = WriteText(in.get(), out.get(), length, Output::Asm, RecordProcent);
    if (fail) {
      EXPECT_EQ(written, Written::ReadError);
    } else {
      EXPECT_EQ(written, Written::InFull);
      EXPECT_EQ(ReadAll(out.get()), AsmText(NumberLines(bytes)));
      EXPECT_TRUE(calls.empty()) << "a percentage without a length";
    }
  }
}

TEST(ByteweaveOption, TheEightSpellingsAndNoOther) {
  struct Row {
    const char* option;
    std::optional<Output> output;
  };
  const Row rows[] = {
      {"/A", Output::Asm}, {"/a", Output::Asm}, {"\\A", Output::Asm}, {"\\a", Output::Asm},
      {"/C", Output::C},   {"/c", Output::C},   {"\\C", Output::C},   {"\\c", Output::C},
      {"-A", {}},          {"/ASM", {}},        {"A", {}},            {"/A|C", {}},
      {"", {}},            {"/", {}},           {"/B", {}},           {"//A", {}},
      {"/C ", {}},         {"|C", {}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ParseOption(row.option), row.output) << '"' << row.option << '"';
  }
  EXPECT_STREQ(Extension(Output::Asm), "ASM");
  EXPECT_STREQ(Extension(Output::C), "C");
}

TEST(ByteweaveLength, CountsTheBytesAndRewinds) {
  for (const Bytes& bytes : {Bytes{}, Bytes{42}, Random(85, 6)}) {
    SCOPED_TRACE(bytes.size());
    File in = TempFileWith(bytes);
    std::fgetc(in.get());
    EXPECT_EQ(FileLenCalc(in.get()), bytes.size());
    EXPECT_EQ(std::fgetc(in.get()), bytes.empty() ? EOF : bytes[0]);
  }
  // A pipe's length is not known until it ends.
  File pipe(popen("echo abc", "r"), &pclose);
  ASSERT_TRUE(pipe);
  EXPECT_EQ(FileLenCalc(pipe.get()), std::nullopt);
}

TEST(ByteweaveProcent, SinglePrecisionQuotientTruncated) {
  struct Row {
    std::uint64_t x, file_lenght;
    std::uint16_t procent;
  };
  const Row rows[] = {
      {1, 9, 11},     {8, 9, 88},       {9, 9, 99},   {1, 1, 100},     {50, 100, 50},
      {100, 100, 100}, {1, 200, 0},     {2, 200, 1},  {199, 200, 99}, {200, 200, 100},
      {3, 3, 100},    {16777217, 16777219, 99}, {16777219, 16777219, 100},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Procent(row.x, row.file_lenght), row.procent) << row.x << " of " << row.file_lenght;
  }
}

// WriteText skips the bytes that would show nothing new; it must still report
// exactly the bytes at which PutProcent, called for every byte, would print.
TEST(ByteweaveProcent, ReportedAtEveryChangeAndOnlyThere) {
  std::vector<std::uint64_t> lengths;
  for (std::uint64_t n = 1; n <= 300; ++n) lengths.push_back(n);
  for (std::uint64_t n : {999u, 1000u, 1001u, 65536u, 100003u}) lengths.push_back(n);
  for (std::uint64_t n : lengths) {
    std::vector<std::uint64_t> expected;
    std::uint16_t tmp_procent = 0;
    for (std::uint64_t x = 1; x <= n; ++x) {
      const std::uint16_t procent = Procent(x, n);
      if (procent != tmp_procent) expected.push_back(x), tmp_procent = procent;
    }
    calls.clear();
    Convert(Bytes(n, 0), Output::C, RecordProcent);
    EXPECT_EQ(calls, expected) << n << " bytes";
  }
}

}  // namespace
