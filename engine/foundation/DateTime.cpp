#include "foundation/DateTime.h"

#include <cstdio>
#include <ctime>

namespace kiv {

namespace {

struct TParts {
  int Year;
  unsigned Month, Day;
  long Hour, Minute, Second;
};

TParts Split(TDateTime DateTime) {
  using namespace std::chrono;
  const local_days Day = floor<days>(DateTime);
  const year_month_day Ymd{Day};
  const hh_mm_ss<milliseconds> Time{DateTime - Day};
  return {static_cast<int>(Ymd.year()), static_cast<unsigned>(Ymd.month()), static_cast<unsigned>(Ymd.day()),
          static_cast<long>(Time.hours().count()), static_cast<long>(Time.minutes().count()),
          static_cast<long>(Time.seconds().count())};
}

}  // namespace

TDateTime LocalNow() {
  using namespace std::chrono;
  const auto Now = system_clock::now();
  const std::time_t T = system_clock::to_time_t(Now);
  std::tm Tm{};
  localtime_r(&T, &Tm);
  const local_days Day{year{Tm.tm_year + 1900} / month{static_cast<unsigned>(Tm.tm_mon + 1)} /
                       day{static_cast<unsigned>(Tm.tm_mday)}};
  const auto Ms = duration_cast<milliseconds>(Now.time_since_epoch()) % 1000;
  return Day + hours{Tm.tm_hour} + minutes{Tm.tm_min} + seconds{Tm.tm_sec} + (Ms.count() < 0 ? Ms + 1000ms : Ms);
}

std::string FormatTimeStamp(TDateTime DateTime) {
  const TParts P = Split(DateTime);
  char Buf[40];
  std::snprintf(Buf, sizeof Buf, "%04d%02u%02u_%02ld%02ld%02ld", P.Year, P.Month, P.Day, P.Hour, P.Minute, P.Second);
  return Buf;
}

}  // namespace kiv
