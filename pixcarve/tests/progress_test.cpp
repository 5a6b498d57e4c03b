// The progress bars in this process, as a pipe and as a terminal see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run_pixcarve.h"

namespace {

// The bar with `pairs` pairs of stars and a completion text one place after
// the last of them.
std::string BarLine(int pairs, const std::string& done) {
  std::string line = "[                    ]";
  line.replace(1, static_cast<std::size_t>(2 * pairs), std::string(static_cast<std::size_t>(2 * pairs), '*'));
  line.resize(std::max(line.size(), static_cast<std::size_t>(2 + 2 * pairs) + done.size()), ' ');
  line.replace(static_cast<std::size_t>(2 + 2 * pairs), done.size(), done);
  return line;
}

TEST(Progress, APairOfStarsForEachNewTenth) {
  struct Case {
    int bytes;
    int pairs;  // tenths computed in single precision: some lengths end at 9
  };
  const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {5, 5}, {9, 9}, {10, 10}, {18, 9}, {33, 9}, {36, 9}, {100, 10}};
  for (const bool terminal : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.bytes) + (terminal ? " bytes on a terminal" : " bytes to a pipe"));
      TempDir dir;
      WriteBytes(dir / "PIC.BMP", BmpBytes(CountingPicture(c.bytes, 1)));
      const Result r = RunInProcess(dir, {"PIC.BMP"}, terminal);
      EXPECT_EQ(r.status, 0);
      const std::vector<std::string> expected = {BarLine(c.pairs, "100% sprite complete."),
                                                 BarLine(10, "100% palette complete."), "Операция прошла успешно."};
      if (terminal) {
        Terminal screen({"$ PIXCARVE PIC.BMP"});
        screen.Feed(r.out);
        EXPECT_EQ(screen.Lines(1), expected);
        EXPECT_TRUE(screen.cursor_visible);
        EXPECT_EQ(screen.row, 4u);
      } else {
        EXPECT_EQ(r.out, Lines(expected));
      }
    }
  }
}

// The pairs of stars that PutProcent shows when it is called after every
// byte of a body of n bytes.
int PairsByteByByte(int n) {
  Capture capture(false);
  pixcarve::curs_x = 1;
  pixcarve::curs_y = 0;
  pixcarve::tmp_procent = 0;
  pixcarve::file_lenght = static_cast<float>(n);
  for (int i = 1; i <= n; ++i) {
    pixcarve::x = static_cast<float>(i);
    pixcarve::PutProcent();
  }
  return (pixcarve::curs_x - 1) / 2;
}

TEST(Progress, TheProgramShowsWhatACallAfterEveryByteWould) {
  std::vector<int> lengths;
  for (int n = 1; n <= 150; ++n) lengths.push_back(n);
  for (const int n : {255, 256, 999, 1000, 4095, 64000, 65535}) lengths.push_back(n);
  for (const int n : lengths) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    TempDir dir;
    int width = std::min(n, 999);  // a picture of n pixels the reader takes
    while (n % width != 0) --width;
    WriteBytes(dir / "PIC.BMP", BmpBytes(CountingPicture(width, n / width)));
    const Result r = RunInProcess(dir, {"PIC.BMP"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), BarLine(PairsByteByByte(n), "100% sprite complete."));
  }
}

TEST(Progress, PutProcentShowsEachChangeOnceAndHidesTheCursor) {
  Capture capture(false);
  pixcarve::curs_x = 1;
  pixcarve::curs_y = 0;
  pixcarve::tmp_procent = 0;
  pixcarve::file_lenght = 4;
  std::vector<std::uint16_t> seen;
  for (int i = 1; i <= 4; ++i) {
    pixcarve::x = static_cast<float>(i);
    pixcarve::PutProcent();
    seen.push_back(pixcarve::procent);
    std::uint8_t column = 0, row = 0;
    con::GetCursor(column, row);
    EXPECT_EQ(row, 26);
    EXPECT_EQ(column, 0);
  }
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{2, 5, 7, 10}));
  EXPECT_EQ(pixcarve::curs_x, 9);
  EXPECT_EQ(capture.Finish(), " ********\n");
}

}  // namespace
