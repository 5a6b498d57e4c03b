// BYTEWEAVE run as a program: its messages and exit status to a pipe, its
// percentage on a terminal, the files it writes and refuses to write, and the
// round trip of its texts through the C compiler and nasm.
#include <fcntl.h>
#include <iconv.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/console_capture.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "Эта программа переводит любые двоичные или текстовые файлы:\n"
    "  в формат ассемблера: DB 34,24,255,131,5,.....  или\n"
    "  в формат массива Си: unsigned char data[] = {34,24,255,131...};\n"
    "\n"
    "Командная строка: byteweave binfile [/A|C]\n"
    "\n"
    "  /A  -  Перевести двоичный файл в формат ассемблера.\n"
    "         Имя выходного файла binfile.asm\n"
    "  /C  -  Перевести двоичный файл в формат массива Си. \n"  // the space it prints, kept
    "         Имя выходного файла binfile.c\n"
    "\n";
constexpr const char* kNotFound = "Ошибка: файл не найден.\n";
constexpr const char* kNoOption = "Ошибка: не задан параметр /A или /C.\n";
constexpr const char* kWrongOption = "Ошибка: задан неправильный параметр.\n";
constexpr const char* kSameName = "Ошибка: исходный и выходной файлы имеют одно и тоже имя.\n";
constexpr const char* kCreateError = "Ошибка создания выходного файла. Возможно, на диске нет места\n";
constexpr const char* kSuccess = "Операция прошла успешно.\n";
constexpr const char* kReadError = "Ошибка чтения файла.\n";

struct Result {
  int status = -1;  // the exit status, -1 when the program did not exit
  std::string output;
};

struct Options {
  bool terminal = false;               // a pseudo-terminal instead of a pipe
  std::optional<rlim_t> file_size;     // the most bytes a file may take
  std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
};

std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got > 0) text.append(block, static_cast<std::size_t>(got));
    else if (got < 0 && errno == EINTR) continue;
    else return text;  // end of the pipe, or EIO once the terminal's far side is gone
  }
}

// Runs `command` in `directory` and collects what it writes to its standard output.
Result RunIn(const fs::path& directory, const std::vector<std::string>& command,
           const Options& options = {}) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : options.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const auto start_child = [&] {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.file_size) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      const rlimit limit{*options.file_size, *options.file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  };

  int fd = -1;
  pid_t pid = -1;
  if (options.terminal) {
    termios raw{};
    cfmakeraw(&raw);  // the bytes as the program sends them, no line-end translation
    const winsize size{25, 80, 0, 0};
    pid = forkpty(&fd, nullptr, &raw, &size);
    if (pid == 0) start_child();
  } else {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      start_child();
    }
    close(pipe_fds[1]);
    fd = pipe_fds[0];
  }
  if (pid < 0) return {};
  Result result;
  result.output = ReadAll(fd);
  close(fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

Result Byteweave(const fs::path& directory, const std::vector<std::string>& args,
                 const Options& options = {}) {
  std::vector<std::string> command = {BYTEWEAVE_PATH};
  command.insert(command.end(), args.begin(), args.end());
  return RunIn(directory, command, options);
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// Each test in a fresh directory of its own.
class ByteweaveProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }
  // The directory's files, with their contents, by name.
  Files Listing() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.is_regular_file()) files.emplace_back(entry.path().filename(), ReadFile(entry.path()));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  TempDir temp_{"byteweave"};
  fs::path dir_ = temp_.path();
};

TEST_F(ByteweaveProgram, EveryMessageAndExitStatus) {
  const std::string input = "\x01\xff";
  // Besides the input IN.BIN: D.BIN, whose output name D.ASM is a directory.
  const Files inputs = {{"D.BIN", "D"}, {"IN.BIN", input}};
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* output;
    int status;
    Files written;  // files there after the run besides the inputs
  };
  const std::vector<Row> rows = {
      {"no argument", {}, kUsage, 0, {}},
      {"no such input", {"NONE.BIN", "/A"}, kNotFound, 1, {}},
      {"a directory is no input", {"D.ASM", "/C"}, kNotFound, 1, {}},
      {"the missing input before the missing option", {"NONE.BIN"}, kNotFound, 1, {}},
      {"the missing input before a wrong option", {"NONE.BIN", "-A"}, kNotFound, 1, {}},
      {"no option", {"IN.BIN"}, kNoOption, 1, {}},
      {"-A", {"IN.BIN", "-A"}, kWrongOption, 1, {}},
      {"/ASM", {"IN.BIN", "/ASM"}, kWrongOption, 1, {}},
      {"A", {"IN.BIN", "A"}, kWrongOption, 1, {}},
      {"/A|C", {"IN.BIN", "/A|C"}, kWrongOption, 1, {}},
      {"an empty option", {"IN.BIN", ""}, kWrongOption, 1, {}},
      {"the output cannot be created", {"D.BIN", "/A"}, kCreateError, 1, {}},
      {"success", {"IN.BIN", "/C"}, kSuccess, 0, {{"IN.C", "unsigned char data[] = { \r\n1,255\r\n};"}}},
      {"further arguments are ignored", {"IN.BIN", "/a", "/C", "x"}, kSuccess, 0, {{"IN.ASM", "DB 1,255"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "D.ASM");
    for (const auto& [name, bytes] : inputs) Write(dir_ / name, bytes);
    const Result result = Byteweave(dir_, row.args);
    EXPECT_EQ(result.output, row.output);
    EXPECT_EQ(result.status, row.status);
    Files expected = inputs;
    expected.insert(expected.end(), row.written.begin(), row.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
  }
}

TEST_F(ByteweaveProgram, AnOutputOfItsOwnNameIsRefusedAndLeftAlone) {
  for (const auto& [name, option] : {std::pair{"X.ASM", "/A"}, std::pair{"X.C", "/c"}}) {
    SCOPED_TRACE(name);
    Write(dir_ / name, "keep me");
    const Result result = Byteweave(dir_, {name, option});
    EXPECT_EQ(result.output, kSameName);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Listing(), (Files{{name, "keep me"}}));
    fs::remove(dir_ / name);
  }
}

// Links, full disks, dotted folders, read errors and FIFOs: the input is
// never touched, a failed output never stays, an output lands beside its input.
TEST_F(ByteweaveProgram, FileFaults) {
  const std::string input = RandomBytes(300000, 9);  // more than one read
  const std::string strace = STRACE_PATH;
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> setup;  // besides IN.BIN
    std::vector<std::string> command;            // BYTEWEAVE's arguments, or a whole command
    const char* output;
    int status;
    Files written;  // the regular files besides IN.BIN afterwards
    std::function<void(const fs::path&)> check = [](const fs::path&) {};
  };
  const auto none = [](const fs::path&) {};
  int other_fd = -1;  // another program's open file, as this one holds it
  const std::vector<Row> rows = {
      {"the output a hard link to the input",
       [](const fs::path& d) { fs::create_hard_link(d / "IN.BIN", d / "IN.ASM"); }, {"IN.BIN", "/A"}, kSameName, 1,
       {{"IN.ASM", input}}},
      {"the output a symbolic link to the input",
       [](const fs::path& d) { fs::create_symlink("IN.BIN", d / "IN.C"); }, {"IN.BIN", "/C"}, kSameName, 1,
       {{"IN.C", input}}},  // the link, still showing the input
      {"the output on a full disk: the link to it is the user's and stays",
       [](const fs::path& d) { fs::create_symlink("/dev/full", d / "IN.C"); }, {"IN.BIN", "/C"}, kCreateError, 1,
       {}, [](const fs::path& d) { EXPECT_TRUE(fs::is_symlink(d / "IN.C")); }},
      {"./IN.BIN writes ./IN.ASM", none, {"./IN.BIN", "/A"}, kSuccess, 0, {{"IN.ASM", "DB 65,66"}}},
      {"a dotted folder keeps its dot, the unrelated file beside it too",
       [](const fs::path& d) {
         fs::create_directories(d / "dir.v2");
         Write(d / "dir.v2" / "file", "AB");
         Write(d / "dir.C", "keep me");
       },
       {"dir.v2/file", "/C"}, kSuccess, 0, {{"dir.C", "keep me"}},
       [](const fs::path& d) {
         EXPECT_EQ(ReadFile(d / "dir.v2" / "file.C"), "unsigned char data[] = { \r\n65,66\r\n};");
       }},
      {"./.C is its own output", [](const fs::path& d) { Write(d / ".C", "keep me"); }, {"./.C", "/C"}, kSameName,
       1, {{".C", "keep me"}}},
      {"a read error part-way", none,
       {strace, "-o", "/dev/null", "-P", "IN.BIN", "-e", "trace=read", "-e", "inject=read:error=EIO:when=2",
        BYTEWEAVE_PATH, "IN.BIN", "/A"},
       kReadError, 1, {}},
      {"a FIFO is read to its end", [](const fs::path& d) { mkfifo((d / "PIPE").c_str(), 0600); },
       {"/bin/sh", "-c", "printf AB > PIPE & exec " BYTEWEAVE_PATH " PIPE /A"}, kSuccess, 0,
       {{"PIPE.ASM", "DB 65,66"}}},
      {"a file of /proc, its size 0, is read to its end",
       [](const fs::path& d) { fs::create_symlink("/proc/sys/kernel/ostype", d / "OSTYPE"); }, {"OSTYPE", "/A"},
       kSuccess, 0, {{"OSTYPE", "Linux\n"}, {"OSTYPE.ASM", "DB 76,105,110,117,120,10"}}},
      {"a new output has the permissions of the umask", none, {"./IN.BIN", "/C"}, kSuccess, 0,
       {{"IN.C", "unsigned char data[] = { \r\n65,66\r\n};"}},
       [](const fs::path& d) {
         const mode_t mask = umask(0);
         umask(mask);
         EXPECT_EQ(fs::status(d / "IN.C").permissions(), static_cast<fs::perms>(0666 & ~mask));
       }},
      {"an output written over keeps its permissions",
       [](const fs::path& d) {
         Write(d / "IN.ASM", "older");
         fs::permissions(d / "IN.ASM", static_cast<fs::perms>(0640));
       },
       {"./IN.BIN", "/A"}, kSuccess, 0, {{"IN.ASM", "DB 65,66"}},
       [](const fs::path& d) { EXPECT_EQ(fs::status(d / "IN.ASM").permissions(), static_cast<fs::perms>(0640)); }},
      // Out of the listing's way in a folder of its own: a link to the
      // program's own standard output, which is a file added to, or a pipe.
      {"an output linked to standard output, a log added to",
       [](const fs::path& d) {
         fs::create_directories(d / "sub");
         Write(d / "sub" / "IN.BIN", "AB");
         fs::create_symlink("/dev/stdout", d / "sub" / "IN.C");
         Write(d / "log", "earlier\n");
       },
       {"/bin/bash", "-c", BYTEWEAVE_PATH " sub/IN.BIN /C >> log"}, "", 0,
       {{"log", std::string("earlier\nunsigned char data[] = { \r\n65,66\r\n};") + kSuccess}}},
      {"an output linked to standard output, a pipe",
       [](const fs::path& d) {
         fs::create_directories(d / "sub");
         Write(d / "sub" / "IN.BIN", "AB");
         fs::create_symlink("/dev/fd/1", d / "sub" / "IN.C");
       },
       {"/bin/bash", "-c", "set -o pipefail; " BYTEWEAVE_PATH " sub/IN.BIN /C | cat > piped"}, "", 0,
       {{"piped", std::string("unsigned char data[] = { \r\n65,66\r\n};") + kSuccess}}},
      // Another program's open file (a log it writes, say) is a file like
      // any: whole or not at all.
      {"an output linked to another program's open file, the run failing",
       [&](const fs::path& d) {
         fs::create_directories(d / "sub");
         Write(d / "sub" / "IN.BIN", input);
         Write(d / "other", "an earlier output\n");
         other_fd = ::open((d / "other").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         fs::create_symlink("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(other_fd),
                            d / "sub" / "IN.ASM");
       },
       {strace, "-o", "/dev/null", "-P", "sub/IN.BIN", "-e", "trace=read", "-e", "inject=read:error=EIO:when=2",
        BYTEWEAVE_PATH, "sub/IN.BIN", "/A"},
       kReadError, 1, {{"other", "an earlier output\n"}}, [&](const fs::path&) { ::close(other_fd); }},
      {"an output that is a link to a file not made yet: made there, the link kept",
       [](const fs::path& d) {
         fs::create_directories(d / "elsewhere");
         fs::create_symlink("elsewhere/OUT.ASM", d / "IN.ASM");
       },
       {"./IN.BIN", "/A"}, kSuccess, 0, {{"IN.ASM", "DB 65,66"}},
       [](const fs::path& d) {
         EXPECT_TRUE(fs::is_symlink(d / "IN.ASM"));
         EXPECT_EQ(ReadFile(d / "elsewhere" / "OUT.ASM"), "DB 65,66");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const bool small = row.command[0] == "./IN.BIN" || row.command[0] == "dir.v2/file";
    Write(dir_ / "IN.BIN", small ? "AB" : input);
    row.setup(dir_);
    const bool whole_command = row.command[0].front() == '/';
    if (whole_command && !fs::exists(row.command[0])) {
      ADD_FAILURE() << row.command[0] << " is not installed";
      continue;
    }
    const Result result = whole_command ? RunIn(dir_, row.command) : Byteweave(dir_, row.command);
    EXPECT_EQ(result.output, row.output);
    EXPECT_EQ(result.status, row.status);
    Files expected = {{"IN.BIN", small ? "AB" : input}};
    expected.insert(expected.end(), row.written.begin(), row.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(), expected);
    row.check(dir_);
  }
}

// Stopped part-way (Ctrl+C, kill): no text that would assemble as if whole,
// and none of another run's taken away: a second run that finished its text
// of the same name meanwhile keeps it. A signal ignored when the program
// started (nohup) stops nothing.
TEST_F(ByteweaveProgram, AnInterruptedRunLeavesNoOutput) {
  const std::string second_text = "unsigned char data[] = { \r\n65,66\r\n};";
  enum class Run { Alone, SecondRun, Ignored };
  for (const int signal_number : {SIGINT, SIGTERM}) {
    for (const Run run : {Run::Alone, Run::SecondRun, Run::Ignored}) {
      const bool second_run = run == Run::SecondRun;
      SCOPED_TRACE(std::string(strsignal(signal_number)) +
                   (second_run ? ", a second run finished meanwhile" : run == Run::Ignored ? ", ignored" : ""));
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      const fs::path fifo = dir_ / "PIPE";
      ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      // Held open here, so the program waits for more after what it was given.
      const int feed = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(feed, 0);
      const pid_t pid = fork();
      if (pid == 0) {
        if (chdir(dir_.c_str()) != 0) _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(feed);  // or its FIFO would never end
        if (run == Run::Ignored) signal(signal_number, SIG_IGN);
        execl(BYTEWEAVE_PATH, BYTEWEAVE_PATH, "PIPE", "/C", static_cast<char*>(nullptr));
        _exit(127);
      }
      ASSERT_GT(pid, 0);
      // Enough for the program to have written part of its text.
      const std::string bytes = RandomBytes(1 << 20, 3);
      std::atomic<bool> stop = false;
      std::atomic<bool> fed = false;
      std::thread writer([&] {
        for (std::size_t at = 0; at < bytes.size() && !stop;) {
          const ssize_t n = write(feed, bytes.data() + at, bytes.size() - at);
          if (n > 0) at += static_cast<std::size_t>(n);
          else usleep(1000);  // the FIFO is full
        }
        fed = true;
      });
      // Some file there, whatever its name, holds part of the text.
      const auto written = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir_, error)) {
          if (entry.is_regular_file(error) && entry.file_size(error) > 0) return true;
        }
        return false;
      };
      for (int i = 0; i < 1000 && !written(); ++i) usleep(5000);
      const bool partial = written();
      if (second_run) {
        // The name now stands for a file of two bytes; the first run reads on from its FIFO.
        Write(dir_ / "NEXT", "AB");
        fs::rename(dir_ / "NEXT", fifo);
        const Result second = Byteweave(dir_, {"PIPE", "/C"});
        EXPECT_EQ(second.output, kSuccess);
        EXPECT_EQ(second.status, 0);
      }
      kill(pid, signal_number);
      int status = 0;
      if (run == Run::Ignored) {
        // It reads on to the end of what it is given, unless the signal
        // ended it after all.
        pid_t ended = 0;
        while (!fed && (ended = waitpid(pid, &status, WNOHANG)) == 0) usleep(1000);
        stop = true;
        writer.join();
        close(feed);
        if (ended == 0) waitpid(pid, &status, 0);
      } else {
        waitpid(pid, &status, 0);
        stop = true;
        writer.join();
        close(feed);
      }
      EXPECT_TRUE(partial) << "the program wrote nothing before it was stopped";
      if (run == Run::Ignored) {
        // The whole text: a number for each byte given, and its end.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::string text = ReadFile(dir_ / "PIPE.C");
        EXPECT_EQ(std::count(text.begin(), text.end(), ','), static_cast<std::ptrdiff_t>(bytes.size() - 1));
        EXPECT_TRUE(text.ends_with("};"));
        continue;
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
      if (second_run) {
        EXPECT_EQ(Listing(), (Files{{"PIPE", "AB"}, {"PIPE.C", second_text}}));
      } else {
        EXPECT_FALSE(fs::exists(dir_ / "PIPE.C"));
        EXPECT_EQ(Listing(), Files{}) << "a file of the stopped run stayed";
      }
    }
  }
}

TEST_F(ByteweaveProgram, OutputNamesOfEverySpelling) {
  struct Row {
    const char* input;
    const char* option;
    const char* output;
    const char* text;
  };
  const std::string c_text = "unsigned char data[] = { \r\n65\r\n};";
  const Row rows[] = {
      {"PIC.SPR", "/a", "PIC.ASM", "DB 65"},
      {"PIC", "/C", "PIC.C", c_text.c_str()},
      {"pic.spr", "/A", "pic.ASM", "DB 65"},
      {"P.spr", "\\A", "P.ASM", "DB 65"},
      {"Q.spr", "\\a", "Q.ASM", "DB 65"},
      {"R.spr", "/c", "R.C", c_text.c_str()},
      {"S.spr", "\\C", "S.C", c_text.c_str()},
      {"T.spr", "\\c", "T.C", c_text.c_str()},
      {"A.B.BMP", "/c", "A.C", c_text.c_str()},
      {"a-name-far-longer-than-twenty-bytes.palette", "/A",
       "a-name-far-longer-than-twenty-bytes.ASM", "DB 65"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.input) + " " + row.option);
    Write(dir_ / row.input, "A");
    const Result result = Byteweave(dir_, {row.input, row.option});
    EXPECT_EQ(result.output, kSuccess);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir_ / row.output), row.text);
    fs::remove(dir_ / row.input);
    fs::remove(dir_ / row.output);
  }
}

// A disk that fills up mid-way must not leave a text that looks complete.
TEST_F(ByteweaveProgram, AnOutputThatCannotBeWrittenInFullIsRemoved) {
  const std::string input = RandomBytes(1 << 20, 7);
  Write(dir_ / "BIG.BIN", input);
  Options options;
  options.file_size = 100000;
  for (const auto& [option, output] : {std::pair{"/A", "BIG.ASM"}, std::pair{"/C", "BIG.C"}}) {
    SCOPED_TRACE(option);
    const Result result = Byteweave(dir_, {"BIG.BIN", option}, options);
    EXPECT_EQ(result.output, kCreateError);
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / output));
    EXPECT_TRUE(ReadFile(dir_ / "BIG.BIN") == input);
  }
}

TEST_F(ByteweaveProgram, MessagesInTheConsoleCharacterSet) {
  iconv_t to_cp866 = iconv_open("CP866", "UTF-8");
  ASSERT_NE(to_cp866, reinterpret_cast<iconv_t>(-1));
  std::string utf8 = kNotFound;
  std::string cp866(utf8.size(), '\0');
  char* from = utf8.data();
  char* to = cp866.data();
  std::size_t from_left = utf8.size(), to_left = cp866.size();
  ASSERT_NE(iconv(to_cp866, &from, &from_left, &to, &to_left), static_cast<std::size_t>(-1));
  cp866.resize(cp866.size() - to_left);
  iconv_close(to_cp866);

  Options options;
  options.environment = {"LC_ALL=ru_RU.CP866"};
  EXPECT_EQ(Byteweave(dir_, {"NONE.BIN", "/A"}, options).output, cp866);
}

// The numbers printed with "%3d%%", in the order they were printed: each
// percent sign behind three places of spaces and digits.
std::vector<int> ProcentsShown(const std::string& terminal_bytes) {
  std::vector<int> values;
  for (std::size_t at = terminal_bytes.find('%'); at != std::string::npos;
       at = terminal_bytes.find('%', at + 1)) {
    if (at < 3) continue;
    const std::string places = terminal_bytes.substr(at - 3, 3);
    if (places.find_first_not_of(" 0123456789") == std::string::npos && std::isdigit(places[2])) {
      values.push_back(std::stoi(places));
    }
  }
  return values;
}

TEST_F(ByteweaveProgram, ThePercentageInPlaceOnATerminal) {
  struct Row {
    std::size_t length;
    std::size_t shown;  // how many values
    int first, last;
    const char* last_line;  // where the percentage stands at the end
  };
  const Row rows[] = {
      {9, 9, 11, 99, " 99%"},  // the quotient rounds up below 100, then truncates
      {200, 100, 1, 100, "100%"},
      {50, 50, 2, 100, "100%"},
      {1, 1, 100, 100, "100%"},
      {0, 0, 0, 0, ""},
  };
  Options options;
  options.terminal = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.length) + " bytes");
    Write(dir_ / "IN.BIN", std::string(row.length, 'x'));
    const Result result = Byteweave(dir_, {"IN.BIN", "/A"}, options);
    EXPECT_EQ(result.status, 0);
    const std::vector<int> shown = ProcentsShown(result.output);
    ASSERT_EQ(shown.size(), row.shown);
    if (!shown.empty()) {
      EXPECT_EQ(shown.front(), row.first);
      EXPECT_EQ(shown.back(), row.last);
      EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
      EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end()) << "shown twice";
    }
    Terminal terminal({});
    terminal.Feed(result.output);
    EXPECT_EQ(terminal.Lines(0),
              (std::vector<std::string>{row.last_line, "Операция прошла успешно."}));
    EXPECT_TRUE(terminal.cursor_visible);
  }
}

// A pipe gets the messages alone: the percentage is a display in place.
TEST_F(ByteweaveProgram, NoPercentageToAPipe) {
  Write(dir_ / "IN.BIN", std::string(300, 'x'));
  const Result result = Byteweave(dir_, {"IN.BIN", "/C"});
  EXPECT_EQ(result.output, kSuccess);
}

class ByteweaveRoundTrip : public ByteweaveProgram {
 protected:
  void Check(const char* option, const std::vector<std::string>& build) {
    const std::string input = RandomBytes(1 << 20, 11);
    Write(dir_ / "RND.BIN", input);
    ASSERT_EQ(Byteweave(dir_, {"RND.BIN", option}).status, 0);
    Options tools;
    tools.environment = {"PATH=/usr/bin:/bin"};
    const Result built = RunIn(dir_, build, tools);
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string back = ReadFile(dir_ / "BACK.BIN");
    ASSERT_EQ(back.size(), input.size());
    EXPECT_TRUE(back == input) << "the bytes differ";
  }
};

TEST_F(ByteweaveRoundTrip, TheCArrayCompiledGivesBackTheBytes) {
  Write(dir_ / "back.c",
        "#include <stdio.h>\n"
        "#include \"RND.C\"\n"
        "int main(void) {\n"
        "  FILE* f = fopen(\"BACK.BIN\", \"wb\");\n"
        "  return !f || fwrite(data, 1, sizeof data, f) != sizeof data || fclose(f) != 0;\n"
        "}\n");
  Check("/C", {"/bin/sh", "-c", std::string(C_COMPILER) + " -o back back.c && ./back"});
}

TEST_F(ByteweaveRoundTrip, TheDbLinesAssembledGiveBackTheBytes) {
  Check("/A", {NASM_PATH, "-f", "bin", "RND.ASM", "-o", "BACK.BIN"});
}

}  // namespace
