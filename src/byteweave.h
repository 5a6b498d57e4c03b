// BYTEWEAVE's conversion: the option, the input's length, the percentage and
// the two output texts. Console-free, so that main's steps stay a short list
// and the texts can be checked on their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

// The two output texts.
enum class Output : std::uint8_t { Asm, C };

// The output an option asks for; nothing unless it is one of the eight
// spellings /A /a \A \a /C /c \C \c, compared as a whole.
std::optional<Output> ParseOption(std::string_view option);

// The output name's extension: "ASM" or "C".
const char* Extension(Output output);

// The length of `in` in bytes, counted exactly in 64 bits; `in` is left at
// its first byte. Nothing for a stream whose length is not known before it
// ends (a pipe, a FIFO, a terminal or another character device).
std::optional<std::uint64_t> FileLenCalc(std::FILE* in);

// The whole percent for byte number x (1-based) of file_lenght, computed in
// single precision as the DOS program did, so the quotient rounds before it
// is truncated (9 bytes end at 99), and cut to 100.
std::uint16_t Procent(std::uint64_t x, std::uint64_t file_lenght);

// Receives byte number x each time the percentage differs from the one shown
// before (initially 0); every other byte would show nothing new.
using PutProcentFn = void (*)(std::uint64_t x);

// How a conversion ended.
enum class Written : std::uint8_t { InFull, ReadError, WriteError };

// Reads `in` to its end, whatever file_lenght says, and writes the text of
// its bytes to `out`, calling put_procent as the bytes are converted up to
// file_lenght. Without a length, or with a length of 0 (a file of /proc
// reads as empty in its size, and may hold bytes), no percentage can be
// known and put_procent is never called.
Written WriteText(std::FILE* in, std::FILE* out, std::optional<std::uint64_t> file_lenght,
                  Output output, PutProcentFn put_procent);

// How whole lines are made: a number at a time, or sixteen at a time by the
// vector instructions of AVX-512 (VBMI2) where the processor has them. Both
// make the same text; WriteText above takes the faster one there is.
enum class LineMaker : std::uint8_t { Scalar, Vector };

// Whether this processor can make lines so (Scalar: always).
bool HasLineMaker(LineMaker maker);

// WriteText with its whole lines made by `maker`, which HasLineMaker allows.
Written WriteText(std::FILE* in, std::FILE* out, std::optional<std::uint64_t> file_lenght,
                  Output output, PutProcentFn put_procent, LineMaker maker);
