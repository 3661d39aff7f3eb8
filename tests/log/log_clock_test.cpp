#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "log/log_writer.h"
#include "platform/clock.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The file-name stamp: local time read back as standard time, broken down as UTC.
TEST(LogClockTest, FileStampIsStandardTimeAsUtc) {
  ScopedEnv zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    std::int64_t utcMs;
    platform::CalendarTime local;
    platform::CalendarTime stamp;
  };
  const Case cases[] = {
      // 2026-07-01 12:00:00.123 UTC, daylight saving: the stamp is one hour past UTC.
      {1782907200123, {2026, 7, 1, 14, 0, 0, 123}, {2026, 7, 1, 13, 0, 0, 0}},
      // 2026-01-15 12:00:00.007 UTC, standard time: the stamp is UTC.
      {1768478400007, {2026, 1, 15, 13, 0, 0, 7}, {2026, 1, 15, 12, 0, 0, 0}},
  };
  auto fields = [](const platform::CalendarTime& t) {
    return std::vector<std::uint32_t>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utcMs);
    EXPECT_EQ(fields(platform::ToLocalTime(c.utcMs)), fields(c.local));
    EXPECT_EQ(fields(platform::ToStandardStamp(c.utcMs)), fields(c.stamp));
  }

  TempDir dir;
  CLog log;
  CLog::Services services = CLog::SystemServices();
  services.utcNowMs = [] { return std::int64_t{1782907200123}; };
  services.currentProcessId = [] { return std::uint32_t{7}; };
  log.SetServices(services);
  ASSERT_EQ(log.OpenFile(FromUtf8(dir.Path() + "/%D-%P.log")), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/20260701130000-7.log"));
}

}  // namespace
}  // namespace freshen
