// The system clock and the C runtime's time-zone rules, as the log needs them. Callable from any
// thread; the time zone is the process's current one (TZ on Linux).
#pragma once

#include <cstdint>

namespace freshen::platform {

// A moment broken down into calendar fields; month and day count from 1.
struct CalendarTime {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  std::uint32_t millisecond = 0;
};

// Milliseconds since 1970-01-01 00:00 UTC.
std::int64_t UtcNowMs();

// The moment as local time, milliseconds kept.
CalendarTime ToLocalTime(std::int64_t utcMs);

// The moment broken down as local time, read back as standard time (daylight saving off) and broken
// down as UTC: UTC outside daylight saving, UTC plus the saving offset inside it. Seconds resolution.
CalendarTime ToStandardStamp(std::int64_t utcMs);

}  // namespace freshen::platform
