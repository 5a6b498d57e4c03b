#include "machine_start.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pc {

MachineStart local_start() {
  const std::time_t host = std::time(nullptr);
  std::tm local{};
  localtime_r(&host, &local);
  return MachineStart{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec};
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
