// The current time for log lines and stored reports.
#pragma once

#include <string>

namespace freshen::service {

// UTC in ISO 8601 to the second: "2024-01-15T09:30:00Z".
std::string UtcTimestamp();

}  // namespace freshen::service
