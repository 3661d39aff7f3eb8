#include "platform/clock.h"

#include <windows.h>

#include <ctime>

#include "log/calendar_fields.h"

namespace freshen::platform {

namespace {

// 100-nanosecond ticks of a file time between 1601-01-01 and 1970-01-01, and per millisecond.
constexpr std::int64_t kEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerMs = 10000;

}  // namespace

std::int64_t UtcNowMs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  return (ticks - kEpochTicks) / kTicksPerMs;
}

CalendarTime ToLocalTime(std::int64_t utcMs) {
  // The C runtime reads TZ once; _tzset makes a changed zone count.
  _tzset();
  const auto seconds = static_cast<__time64_t>(WholeSeconds(utcMs));
  tm local{};
  if (_localtime64_s(&local, &seconds) != 0) return CalendarTime{};
  return FromTm(local, MillisecondsPastSecond(utcMs));
}

CalendarTime ToStandardStamp(std::int64_t utcMs) {
  _tzset();
  const auto now = static_cast<__time64_t>(WholeSeconds(utcMs));
  tm local{};
  if (_localtime64_s(&local, &now) != 0) return CalendarTime{};
  local.tm_isdst = 0;
  __time64_t standard = _mktime64(&local);
  if (standard == static_cast<__time64_t>(-1)) standard = now;
  tm utc{};
  if (_gmtime64_s(&utc, &standard) != 0) return CalendarTime{};
  return FromTm(utc, 0);
}

}  // namespace freshen::platform
