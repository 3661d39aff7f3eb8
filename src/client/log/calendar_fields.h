// A moment in milliseconds since 1970 split for the C runtime's time calls, and their broken-down
// time read back as calendar fields. Pure arithmetic; any thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace freshen {

// Whole seconds, rounded towards the past so that moments before 1970 keep a positive remainder.
std::int64_t WholeSeconds(std::int64_t utcMs);

// The milliseconds past WholeSeconds(utcMs): 0 to 999.
std::uint32_t MillisecondsPastSecond(std::int64_t utcMs);

// The fields of a broken-down time (years from 1900, months from 0), with the given milliseconds.
platform::CalendarTime FromTm(const std::tm& fields, std::uint32_t millisecond);

}  // namespace freshen
