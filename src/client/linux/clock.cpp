#include "platform/clock.h"

#include <time.h>

#include <chrono>

namespace freshen::platform {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;

// Whole seconds, rounded towards the past so that moments before 1970 keep a positive remainder.
time_t Seconds(std::int64_t utcMs) {
  std::int64_t seconds = utcMs / kMsPerSecond;
  if (utcMs % kMsPerSecond < 0) --seconds;
  return static_cast<time_t>(seconds);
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
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

CalendarTime ToLocalTime(std::int64_t utcMs) {
  // localtime_r need not look at TZ again; tzset makes a changed zone count.
  tzset();
  const time_t seconds = Seconds(utcMs);
  tm local{};
  if (!localtime_r(&seconds, &local)) return CalendarTime{};
  return FromTm(local, Milliseconds(utcMs));
}

CalendarTime ToStandardStamp(std::int64_t utcMs) {
  tzset();
  const time_t now = Seconds(utcMs);
  tm local{};
  if (!localtime_r(&now, &local)) return CalendarTime{};
  local.tm_isdst = 0;
  time_t standard = mktime(&local);
  if (standard == static_cast<time_t>(-1)) standard = now;
  tm utc{};
  if (!gmtime_r(&standard, &utc)) return CalendarTime{};
  return FromTm(utc, 0);
}

}  // namespace freshen::platform
