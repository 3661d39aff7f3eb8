#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace freshen::platform {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;
// 100-nanosecond ticks of a file time between 1601-01-01 and 1970-01-01, and per millisecond.
constexpr std::int64_t kEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerMs = 10000;

// Whole seconds, rounded towards the past so that moments before 1970 keep a positive remainder.
__time64_t Seconds(std::int64_t utcMs) {
  std::int64_t seconds = utcMs / kMsPerSecond;
  if (utcMs % kMsPerSecond < 0) --seconds;
  return static_cast<__time64_t>(seconds);
}

std::uint32_t Milliseconds(std::int64_t utcMs) {
  std::int64_t rest = utcMs % kMsPerSecond;
  if (rest < 0) rest += kMsPerSecond;
  return static_cast<std::uint32_t>(rest);
}

CalendarTime FromTm(const tm& fields, std::uint32_t millisecond) {
  CalendarTime time;
  time.year = static_cast<std::uint32_t>(fields.tm_year + 1900);
  time.month = static_cast<std::uint32_t>(fields.tm_mon + 1);
  time.day = static_cast<std::uint32_t>(fields.tm_mday);
  time.hour = static_cast<std::uint32_t>(fields.tm_hour);
  time.minute = static_cast<std::uint32_t>(fields.tm_min);
  time.second = static_cast<std::uint32_t>(fields.tm_sec);
  time.millisecond = millisecond;
  return time;
}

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
  const __time64_t seconds = Seconds(utcMs);
  tm local{};
  if (_localtime64_s(&local, &seconds) != 0) return CalendarTime{};
  return FromTm(local, Milliseconds(utcMs));
}

CalendarTime ToStandardStamp(std::int64_t utcMs) {
  _tzset();
  const __time64_t now = Seconds(utcMs);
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
