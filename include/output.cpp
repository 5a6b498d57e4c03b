#include "output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "console.h"

namespace {

constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The file being written, for the signal handler; lock-free, so safe there.
std::atomic<const char*> g_writing = nullptr;
volatile std::sig_atomic_t g_on_terminal = 0;

// The stop signals held off while a file is made or takes its name, so that
// the handler never finds a file that is not yet, or no longer, ours.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : kStopSignals) sigaddset(&stops, signal_number);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// The folder part of a name, with its last '/'; empty for a name in the
// current folder.
std::string FolderOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The process a name's folder is the open files of (/proc/PID/fd, which
// /dev/fd and /dev/stdout lead to), or 0. Those links are the kernel's own:
// their text may name no file (a pipe's "pipe:[…]"), or a file that its
// descriptor, not a new name, is to be written through.
pid_t DescriptorsOf(const std::string& name) {
  const std::string folder = FolderOf(name);
  char real[PATH_MAX];
  if (folder.empty() || !::realpath(folder.c_str(), real)) return 0;
  unsigned long pid = 0;
  int used = 0;
  const auto whole = [&](const char* form) {
    used = 0;
    return std::sscanf(real, form, &pid, &used) == 1 && used > 0 && real[used] == '\0';
  };
  return whole("/proc/%lu/fd%n") || whole("/proc/%*u/task/%lu/fd%n") ? static_cast<pid_t>(pid) : 0;
}

bool IsOwn(pid_t pid) { return pid != 0 && (pid == ::getpid() || pid == ::gettid()); }

// Where a name leads once its links are followed, to a file that may not
// exist yet (as a dangling link leads); empty, errno set, where it leads
// nowhere (a loop). A link to an open file of this program's stays as it
// is, and so does one to another's that names no file (a pipe).
std::string Resolve(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    const pid_t owner = DescriptorsOf(name);
    if (IsOwn(owner)) return name;
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) == link.size()) return {};
    link.resize(static_cast<std::size_t>(length));
    if (owner != 0 && link.front() != '/') return name;
    name = link.front() == '/' ? link : FolderOf(name) + link;
  }
  errno = ELOOP;
  return {};
}

// A name for a new file beside `target`: hidden, after the output, with six
// characters no other run is likely to have picked.
std::string TempNameFor(const std::string& target, std::uint64_t& state) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string folder = FolderOf(target);
  // Short enough that the added eight characters keep it a valid name.
  // (Appended, not "." + name: GCC 12 at -O3 sees an overlap there that
  // cannot be.)
  std::string name(1, '.');
  name += target.substr(folder.size()).substr(0, NAME_MAX - 16);
  name += '.';
  for (int i = 0; i < 6; ++i) {
    // splitmix64: a well-spread next value from any state.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    name += kLetters[(z ^ (z >> 31)) % (sizeof kLetters - 1)];
  }
  return folder + name;
}

std::uint64_t Seed() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(::getpid()) << 40 ^ static_cast<std::uint64_t>(now.tv_sec) << 20 ^
         static_cast<std::uint64_t>(now.tv_nsec);
}

void RemoveOursAndShowCursor() {
  if (const char* name = g_writing.load()) ::unlink(name);
  if (g_on_terminal) {
    static constexpr char kShowCursor[] = "\x1b[?25h\r\n";
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, kShowCursor, sizeof kShowCursor - 1);
  }
}

extern "C" void OnStopSignal(int signal_number) {
  RemoveOursAndShowCursor();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

OutputFile::~OutputFile() {
  if (stream_) Close(false);
}

bool OutputFile::Open(const std::string& name) {
  name_ = name;
  target_ = Resolve(name);
  if (target_.empty()) return false;
  // One of this program's own open files (a link to /dev/stdout, say) is
  // written through its descriptor, as the shell opened it: a log taken with
  // >> is added to, a pipe fed.
  if (IsOwn(DescriptorsOf(target_))) {
    char* end = nullptr;
    const long fd = std::strtol(target_.c_str() + FolderOf(target_).size(), &end, 10);
    const int copy = *end == '\0' && fd >= 0 && fd <= INT_MAX ? ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0) : -1;
    if (copy >= 0 && !(stream_ = ::fdopen(copy, "wb"))) ::close(copy);
    return stream_ != nullptr;
  }
  struct stat status {};
  const bool exists = ::stat(target_.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    stream_ = std::fopen(name.c_str(), "wb");
    return stream_ != nullptr;
  }
  // A file that may not be written is not replaced either.
  if (exists && ::access(target_.c_str(), W_OK) != 0) return false;
  const SignalsHeld held;
  std::uint64_t state = Seed();
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp_ = TempNameFor(target_, state);
    // 0666 and the umask, as for any new file.
    fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // A file written over kept its permissions when it was opened for
  // writing; the one that replaces it keeps them too.
  if (fd >= 0 && exists && ::fchmod(fd, status.st_mode & 0777) != 0) {
    ::close(fd);
    fd = -1;
    ::unlink(temp_.c_str());
  }
  if (fd >= 0) stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp_.c_str());
    }
    temp_.clear();
    return false;
  }
  g_writing = temp_.c_str();
  return true;
}

bool OutputFile::Close(bool complete) {
  if (!stream_) return false;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  // Written in place, to a device or a FIFO: nothing of the run's stays
  // there to take away, and the name (the user's link, or FIFO) is not ours.
  if (temp_.empty()) return complete && closed;
  const SignalsHeld held;
  const bool placed = complete && closed && std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (!placed) ::unlink(temp_.c_str());
  g_writing = nullptr;
  temp_.clear();
  return placed;
}

StopSignals::StopSignals() {
  static_assert(std::tuple_size_v<decltype(before_)> == kStopSignals.size());
  g_on_terminal = con::IsTerminal();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    // A signal ignored when the program started (nohup, trap '') stays so.
    sigaction(kStopSignals[i], nullptr, &before_[i]);
    if (before_[i].sa_handler != SIG_IGN) sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &before_[i], nullptr);
}

void StopBySignal(int signal_number) {
  g_on_terminal = con::IsTerminal();
  RemoveOursAndShowCursor();
  std::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);  // should the signal not end it after all
}
