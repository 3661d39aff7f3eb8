/*
 * Checks the clock functions against the standard library's clock and against fixed moments in
 * several time zones. Each fixed moment is converted twice, to local time and to the standard
 * stamp, and compared as text, so a wrong field shows up directly in the failure message.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/temp_env.h"

namespace freshen {
namespace {

using platform::CalendarTime;

// Milliseconds are printed too, because the stamp's cleared fraction is part of what is compared.
std::string Text(const CalendarTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.millisecond);
  return text;
}

TEST(ClockTest, NowIsMillisecondsSince1970) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Generous: a wrong epoch (1601) or unit (100 ns) is off by centuries or by a factor of ten thousand.
  EXPECT_LT(std::llabs(platform::UtcNowMs() - now), 60 * 1000);
}

// The C runtime's zone rules follow TZ, read again on every call.
TEST(ClockTest, LocalTimeAndStandardStampFollowTheZone) {
  // 2026-07-01 12:34:56.789 and 2026-01-15 08:00:00.005 UTC.
  constexpr std::int64_t kSummer = 1782909296789;
  constexpr std::int64_t kWinter = 1768464000005;
  // The stamp is local time moved by the zone's standard offset, even in summer: 05:34 in PST8PDT
  // plus 8 hours gives 13:34, an hour past the real 12:34 UTC. In winter it equals UTC to the
  // second.
  const struct {
    const char* zone;
    std::int64_t utcMs;
    const char* local;
    const char* stamp;
  } cases[] = {
      {"GMT0", kSummer, "2026-07-01 12:34:56.789", "2026-07-01 12:34:56.000"},
      {"PST8PDT", kSummer, "2026-07-01 05:34:56.789", "2026-07-01 13:34:56.000"},
      {"PST8PDT", kWinter, "2026-01-15 00:00:00.005", "2026-01-15 08:00:00.000"},
      {"CET-1CEST", kSummer, "2026-07-01 14:34:56.789", "2026-07-01 13:34:56.000"},
      {"CET-1CEST", kWinter, "2026-01-15 09:00:00.005", "2026-01-15 08:00:00.000"},
      {"JST-9", kWinter, "2026-01-15 17:00:00.005", "2026-01-15 08:00:00.000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.utcMs));
    // Must be in place before both conversions, and ends with the case.
    test::ScopedEnv zone("TZ", c.zone);
    EXPECT_EQ(Text(platform::ToLocalTime(c.utcMs)), c.local);
    EXPECT_EQ(Text(platform::ToStandardStamp(c.utcMs)), c.stamp);
  }
}

}  // namespace
}  // namespace freshen
