#include "trace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "clock.h"
#include "report.h"
#include "text_lines.h"

namespace pc {
namespace {

struct File {
  std::FILE* file = nullptr;
  std::string path;
  const char* what = "";
  bool given_up = false;  // a write failed during the run
};

File g_trace{nullptr, {}, "trace"};
File g_record{nullptr, {}, "recording"};
File g_continue{nullptr, {}, "run kept to continue"};
bool g_in_memory = false;
std::vector<std::string> g_memory;

// A file of the run's, written line by line, so that a full disk shows at
// the line it cuts off.
void take(File& f, std::FILE* file, const std::string& path) {
  f.file = file;
  f.given_up = false;
  std::setvbuf(f.file, nullptr, _IOLBF, 0);
  f.path = path;
}

bool open(File& f, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  f.given_up = false;
  if (!file) return false;
  take(f, file, path);
  return true;
}

// Closes one file; false when it did not end up whole.
bool close(File& f) {
  if (!f.file) return true;
  const bool written = !std::ferror(f.file);
  const bool closed = std::fclose(f.file) == 0;
  f.file = nullptr;
  return written && closed;
}

// A write failed during the run: the file is given up, said so, and the
// machine ends the run at its next turn (trace_given_up).
void check(File& f) {
  if (!std::ferror(f.file)) return;
  const int error = errno;
  // The run kept to continue goes while its lock still holds (see
  // continue_open): the game kept before it stays.
  if (&f == &g_continue) std::remove(f.path.c_str());
  close(f);
  f.given_up = true;
  say_lost(f.what, f.path, error);
}

double ms_now() { return static_cast<double>(now()) / 1e6; }

}  // namespace

void trace(const std::string& kind, const std::string& args) {
  const double ms = ms_now();
  if (g_in_memory) {
    char time[32];
    std::snprintf(time, sizeof time, "%.3f ", ms);
    g_memory.push_back(time + kind + (args.empty() ? "" : " " + args));
  }
  if (!g_trace.file) return;
  if (args.empty()) {
    std::fprintf(g_trace.file, "%.3f %s\n", ms, kind.c_str());
  } else {
    std::fprintf(g_trace.file, "%.3f %s %s\n", ms, kind.c_str(), args.c_str());
  }
  check(g_trace);
}

bool trace_open(const std::string& path) { return open(g_trace, path); }
bool trace_given_up() { return g_trace.given_up || g_record.given_up; }
bool record_open(const std::string& path) { return open(g_record, path); }

void trace_to_memory() { g_in_memory = true; }
const std::vector<std::string>& test_trace() { return g_memory; }

// Recordings keep nanoseconds: a host's event comes in between two of the
// machine's microsecond contacts, and played back it must come in there too.
void record_line(Nanos at, const std::string& line) {
  for (File* f : {&g_record, &g_continue}) {
    if (!f->file) continue;
    std::fprintf(f->file, "%.6f %s\n", static_cast<double>(at) / 1e6, line.c_str());
    check(*f);
  }
}

// The run kept to continue is the game's own file: a FIFO or a device left
// in its place is refused (never waited on), and one game keeps there at a
// time, by a lock that ends with its program: another run's file is never
// emptied under it.
std::string continue_open(const std::string& path) {
  g_continue.given_up = false;
  // A few times at most: only another game's keeping can change the file.
  for (int tries = 0;; ++tries) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return std::strerror(errno);
    struct stat opened {};
    struct stat named {};
    std::string why;
    if (::fstat(fd, &opened) != 0) why = std::strerror(errno);
    else if (!S_ISREG(opened.st_mode)) why = "not a file";
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      why = errno == EWOULDBLOCK ? "another game of Zindrel keeps its own there" : std::strerror(errno);
    } else if (const bool gone = ::stat(path.c_str(), &named) != 0; gone && errno != ENOENT) {
      why = std::strerror(errno);
    } else if (gone || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
      // The file was another game's, kept (or let go) by its name's change
      // between the opening and the lock: the name is opened again.
      ::close(fd);
      if (tries < 8) continue;
      return "another game of Zindrel keeps its own there";
    } else if (::ftruncate(fd, 0) != 0) {
      why = std::strerror(errno);
    }
    std::FILE* file = why.empty() ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
      if (why.empty()) why = std::strerror(errno);
      ::close(fd);
      return why;
    }
    take(g_continue, file, path);
    return {};
  }
}

bool continue_close(Nanos left_at, const std::string& kept) {
  // Given up on the way (said then, and gone): what it held was not the run.
  if (!g_continue.file) return !std::exchange(g_continue.given_up, false);
  const std::string part = g_continue.path;
  // Each file goes while it is still locked, so that it is never another
  // game's that goes. One ended before its run was begun again (a rewind
  // that went no further) holds none of it: the game kept before stays.
  if (kept.empty() || std::ftell(g_continue.file) <= 0) {
    std::remove(part.c_str());
    close(g_continue);
    return true;
  }
  // Only a whole run replaces the one kept before it, and it takes its place
  // still locked: another game starting meanwhile never finds it to empty.
  // One that ends otherwise is said, as a write failing during the run is.
  std::fprintf(g_continue.file, "%.6f left\n", static_cast<double>(left_at) / 1e6);
  const bool written = std::fflush(g_continue.file) == 0 && !std::ferror(g_continue.file);
  const bool renamed = written && std::rename(part.c_str(), kept.c_str()) == 0;
  const int error = errno;
  if (!renamed) std::remove(part.c_str());
  const bool closed = close(g_continue);
  if (renamed && closed) return true;
  const std::string why = std::strerror(renamed ? errno : error);
  if (renamed) std::remove(kept.c_str());
  report("cannot keep the game to continue in " + shown_name(kept) + " (" + why + ")");
  return false;
}

const char* trace_file_on_pipe() {
  for (const File* f : {&g_trace, &g_record}) {
    if (f->file && ::lseek(::fileno(f->file), 0, SEEK_CUR) < 0 && errno == ESPIPE) return f->what;
  }
  return nullptr;
}

void trace_start_again() {
  // The run kept to continue begins again in place, its lock kept.
  if (g_continue.file && (std::fflush(g_continue.file) != 0 || ::ftruncate(::fileno(g_continue.file), 0) != 0 ||
                          std::fseek(g_continue.file, 0, SEEK_SET) != 0)) {
    const int error = errno;
    std::remove(g_continue.path.c_str());
    close(g_continue);
    g_continue.given_up = true;
    say_lost(g_continue.what, g_continue.path, error);
  }
  for (File* f : {&g_trace, &g_record}) {
    if (!f->file) continue;
    std::fclose(f->file);
    const std::string path = f->path;
    if (!open(*f, path)) {
      f->given_up = true;
      say_lost(f->what, path, errno);
    }
  }
  g_memory.clear();
}

bool trace_close() {
  const bool trace_whole = close(g_trace);
  const int error = errno;
  const bool record_whole = close(g_record);
  if (!trace_whole) say_lost(g_trace.what, g_trace.path, error);
  if (!record_whole) say_lost(g_record.what, g_record.path, errno);
  // One given up on its last lines, with no turn left to end the run, was
  // said then; the status must say it too.
  return trace_whole && record_whole && !g_trace.given_up && !g_record.given_up;
}

void trace_reset() {
  if (g_trace.file) std::fclose(g_trace.file);
  if (g_record.file) std::fclose(g_record.file);
  g_trace.file = nullptr;
  g_record.file = nullptr;
  g_trace.given_up = g_record.given_up = false;
  g_in_memory = false;
  g_memory.clear();
}

void say_lost(const char* what, const std::string& path, int error) {
  report(std::string("cannot write the ") + what + " " + shown_name(path) + " in full (" + std::strerror(error) + ")");
}

}  // namespace pc
