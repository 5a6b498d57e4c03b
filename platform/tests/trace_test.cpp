// The run kept to continue, as the machine writes it beside the game kept
// before: one game at a time, never a FIFO waited on, and a run that cannot
// be kept said, the one before left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/trace.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(KeptRun, IsOneGamesAtATimeAndNeverWaitsOnAFifo) {
  const TempDir dir("kept_run");
  const std::string part = dir / "continue.record.part";
  const std::string kept = dir / "continue.record";

  ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
  EXPECT_FALSE(pc::continue_open(part).empty()) << "a FIFO taken for the game's own file";
  fs::remove(part);

  // Another game's file, locked as its program keeps it: left whole.
  std::ofstream(part) << "other\n";
  const int other = ::open(part.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  EXPECT_EQ(pc::continue_open(part), "another game of Zindrel keeps its own there");
  EXPECT_EQ(ReadFile(part), "other\n");
  ::close(other);

  // Its game over (its lock gone with it), the next one begins it afresh.
  ASSERT_EQ(pc::continue_open(part), "");
  pc::record_line(0, "start 2026-12-25 10:00:00 zindrel-1.0.0");
  EXPECT_TRUE(pc::continue_close(5 * pc::kMillisecond, kept));
  EXPECT_EQ(ReadFile(kept), "0.000000 start 2026-12-25 10:00:00 zindrel-1.0.0\n5.000000 left\n");
  EXPECT_FALSE(fs::exists(part));
}

TEST(KeptRun, OneThatCannotBeKeptIsSaidAndTheOneBeforeStays) {
  const TempDir dir("kept_run");
  const std::string part = dir / "continue.record.part";

  // Its place taken by a folder: nothing replaced, nothing left behind.
  const std::string folder = dir / "a_folder";
  fs::create_directories(folder + "/inside");
  ASSERT_EQ(pc::continue_open(part), "");
  pc::record_line(0, "start 2026-12-25 10:00:00 zindrel-1.0.0");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(pc::continue_close(pc::kSecond, folder));
  const std::string said_at_close = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said_at_close.find("cannot keep the game to continue in " + folder), std::string::npos) << said_at_close;
  EXPECT_TRUE(fs::exists(folder + "/inside"));
  EXPECT_FALSE(fs::exists(part));

  // A write failing on the way (the file grown past what may be written).
  const std::string kept = dir / "continue.record";
  std::ofstream(kept) << "older\n";
  ASSERT_EQ(pc::continue_open(part), "");
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 1000; ++i) pc::record_line(i * pc::kMillisecond, "key 0x1e");
  ::setrlimit(RLIMIT_FSIZE, &before);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot write the run kept to continue " + part + " in full"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(part));
  EXPECT_FALSE(pc::continue_close(pc::kSecond, kept));
  EXPECT_EQ(ReadFile(kept), "older\n");
}

}  // namespace
