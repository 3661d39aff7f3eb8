/*
 * Splits milliseconds since 1970 into seconds and a remainder, and turns a std::tm into calendar
 * fields. The two halves must round alike, so that seconds * 1000 plus the remainder gives the
 * moment back.
 */
#include "log/calendar_fields.h"

namespace freshen {

namespace {

constexpr std::int64_t kMsPerSecond = 1000;

}  // namespace

std::int64_t WholeSeconds(std::int64_t utcMs) {
  std::int64_t seconds = utcMs / kMsPerSecond;
  // Division truncates towards zero: -1500 gives -1 with remainder -500, so the result becomes -2,
  // and MillisecondsPastSecond returns 500.
  if (utcMs % kMsPerSecond < 0) --seconds;
  return seconds;
}

std::uint32_t MillisecondsPastSecond(std::int64_t utcMs) {
  std::int64_t rest = utcMs % kMsPerSecond;
  if (rest < 0) rest += kMsPerSecond;
  return static_cast<std::uint32_t>(rest);
}

platform::CalendarTime FromTm(const std::tm& fields, std::uint32_t millisecond) {
  platform::CalendarTime time;
  time.year = static_cast<std::uint32_t>(fields.tm_year + 1900);
  time.month = static_cast<std::uint32_t>(fields.tm_mon + 1);
  time.day = static_cast<std::uint32_t>(fields.tm_mday);
  time.hour = static_cast<std::uint32_t>(fields.tm_hour);
  time.minute = static_cast<std::uint32_t>(fields.tm_min);
  time.second = static_cast<std::uint32_t>(fields.tm_sec);
  time.millisecond = millisecond;
  return time;
}

}  // namespace freshen
