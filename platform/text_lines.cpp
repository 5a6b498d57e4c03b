#include "text_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace pc {
namespace {

constexpr std::size_t kQuotedMax = 80;

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A byte as "\xNN", the form both the quoted forms below give.
void append_escaped(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

std::string cannot_read(const char* what, const std::string& path, const std::string& why) {
  return std::string("cannot read the ") + what + " " + shown_name(path) + " (" + why + ")";
}

}  // namespace

TextFile read_text_file(const std::string& path, const char* what, bool regular_only, std::string& text,
                        std::string& error) {
  text.clear();
  // Without blocking, so that a FIFO with no writer is found out, not waited on.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    const int why = errno;
    // A file that is not there is for the caller to take or refuse; a link
    // to nothing was meant to be one, and is a mistake to say.
    struct stat link {};
    if (why == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      error = cannot_read(what, path, "a link that leads nowhere");
      return TextFile::Refused;
    }
    if (why == ENOENT) return TextFile::Missing;
    error = cannot_read(what, path, std::strerror(why));
    return TextFile::Refused;
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    error = cannot_read(what, path, std::strerror(errno));
    return TextFile::Refused;
  }
  if (S_ISDIR(status.st_mode) || (regular_only && !S_ISREG(status.st_mode))) {
    error = cannot_read(what, path, S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file");
    return TextFile::Refused;
  }
  // Anything else (a pipe from another program) is read as it comes; a
  // FIFO's writer, which may not have opened it yet, is waited for, as cat
  // waits (a read with no writer yet would find its end). The FIFO stays
  // open meanwhile, so that what a writer leaves is still there to read.
  if (S_ISFIFO(status.st_mode)) {
    pollfd ready{file.fd, POLLIN, 0};
    while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
  }
  ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, block, sizeof block);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = cannot_read(what, path, std::strerror(errno));
      return TextFile::Refused;
    }
    if (text.size() + static_cast<std::size_t>(got) > kTextFileMax) {
      error = cannot_read(what, path, "larger than " + std::to_string(kTextFileMax >> 20) + " MiB");
      return TextFile::Refused;
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end - start > kTextLineMax) {
      error = cannot_read(what, path,
                          "line " + std::to_string(number) + " is longer than " + std::to_string(kTextLineMax >> 10) +
                              " KiB");
      return TextFile::Refused;
    }
    start = end + 1;
  }
  return TextFile::Read;
}

std::string quoted(std::string_view text) {
  std::string out = "'";
  std::size_t shown = 0;
  for (const char c : text) {
    if (shown == kQuotedMax) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      append_escaped(out, byte);
    }
    ++shown;
  }
  return out + "'";
}

namespace {

// How many bytes of `text` from `at` make one character to show as it is:
// 0 for a byte to escape (a control character of either set, a byte of no
// whole UTF-8 character).
std::size_t shown_as_is(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const bool shortest = code >= (length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u);
  const bool control = code <= 0x9F;
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return shortest && !control && !surrogate && code <= 0x10FFFF ? length : 0;
}

}  // namespace

std::string shown_name(const std::string& name) {
  bool plain = true;
  for (std::size_t at = 0; at < name.size() && plain;) {
    const std::size_t length = shown_as_is(name, at);
    plain = length > 0;
    at += length;
  }
  if (plain) return name;
  // Whole, however long: a file's name cut short names another. What is
  // shown as it is never ends the quotes early nor moves the terminal.
  std::string out = "'";
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = shown_as_is(name, at);
    if (length > 0 && name[at] != '\\' && name[at] != '\'') {
      out.append(name, at, length);
      at += length;
      continue;
    }
    append_escaped(out, static_cast<unsigned char>(name[at++]));
  }
  return out + "'";
}

}  // namespace pc
