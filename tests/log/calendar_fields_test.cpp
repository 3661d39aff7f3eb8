#include "log/calendar_fields.h"

#include <gtest/gtest.h>

namespace freshen {
namespace {

// Moments before 1970 round towards the past, so the milliseconds stay within the second.
TEST(CalendarFields, SecondsRoundTowardsThePast) {
  const struct {
    std::int64_t utcMs;
    std::int64_t seconds;
    std::uint32_t milliseconds;
  } cases[] = {
      {0, 0, 0},       {999, 0, 999},     {1000, 1, 0},     {1782907200123, 1782907200, 123},
      {-1, -1, 999},   {-999, -1, 1},     {-1000, -1, 0},   {-1001, -2, 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utcMs);
    EXPECT_EQ(WholeSeconds(c.utcMs), c.seconds);
    EXPECT_EQ(MillisecondsPastSecond(c.utcMs), c.milliseconds);
  }
}

}  // namespace
}  // namespace freshen
