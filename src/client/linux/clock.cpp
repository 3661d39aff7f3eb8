/*
 * Reads the system clock as UTC milliseconds and breaks such times into calendar fields; a time
 * that cannot be converted gives a default CalendarTime.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>

#include "log/calendar_fields.h"

namespace freshen::platform {

std::int64_t UtcNowMs() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

CalendarTime ToLocalTime(std::int64_t utcMs) {
  // localtime_r need not look at TZ again; tzset makes a changed zone count.
  tzset();
  const auto seconds = static_cast<time_t>(WholeSeconds(utcMs));
  tm local{};
  if (!localtime_r(&seconds, &local)) return CalendarTime{};
  return FromTm(local, MillisecondsPastSecond(utcMs));
}

CalendarTime ToStandardStamp(std::int64_t utcMs) {
  tzset();
  const auto now = static_cast<time_t>(WholeSeconds(utcMs));
  tm local{};
  if (!localtime_r(&now, &local)) return CalendarTime{};
  // The local clock time is reread as standard time: in a UTC+1 zone in summer, 12:00 UTC is 14:00
  // local, which as standard time gives 13:00 UTC.
  local.tm_isdst = 0;
  time_t standard = mktime(&local);
  if (standard == static_cast<time_t>(-1)) standard = now;
  tm utc{};
  if (!gmtime_r(&standard, &utc)) return CalendarTime{};
  return FromTm(utc, 0);
}

}  // namespace freshen::platform
