#include "machine_start.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace pc {

MachineStart start_of(const std::tm& local) {
  const int year = local.tm_year + 1900;
  // DOS keeps dates from 1980 to 2099 only: a host clock outside them (one
  // never set, still in 1970) starts the machine at the nearer end, a moment
  // its recording can name.
  if (year < 1980) return MachineStart{1980, 1, 1, 0, 0, 0};
  if (year > 2099) return MachineStart{2099, 12, 31, 23, 59, 59};
  // A leap second is the minute's last.
  return MachineStart{year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)};
}

MachineStart local_start() {
  const std::time_t host = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&host, &local)) return start_of(std::tm{});
  return start_of(local);
}

// The calendar's own arithmetic, where gmtime_r would first read the time
// zone file it has no use for.
std::string start_line(std::int64_t seconds, const char* version) {
  using namespace std::chrono;
  const sys_seconds began{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(began);
  const year_month_day date{day};
  const hh_mm_ss time{began - day};
  char line[64];
  std::snprintf(line, sizeof line, "start %04d-%02u-%02u %02d:%02d:%02d %s", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), version);
  return line;
}

}  // namespace pc
