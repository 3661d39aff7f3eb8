// A clock and ids that never move, so that a log line can be compared byte for byte.
#pragma once

#include "log/log_writer.h"

namespace freshen::test {

inline CLog::Services FixedServices() {
  CLog::Services services;
  services.utcNowMs = [] { return std::int64_t{1797255129004}; };
  services.toLocalTime = [](std::int64_t) { return platform::CalendarTime{2026, 12, 14, 14, 32, 9, 4}; };
  services.toFileStamp = [](std::int64_t) { return platform::CalendarTime{2026, 12, 14, 13, 32, 9, 0}; };
  services.currentThreadId = [] { return std::uint32_t{0x1a2c}; };
  services.currentProcessId = [] { return std::uint32_t{4242}; };
  return services;
}

}  // namespace freshen::test
