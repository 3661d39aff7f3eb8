/*
 * Formats the system clock's time as UTC text; gmtime_r fills a local struct, so concurrent
 * callers share no static result.
 */
#include "utc_time.h"

#include <chrono>
#include <ctime>

namespace freshen::service {

std::string UtcTimestamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

}  // namespace freshen::service
