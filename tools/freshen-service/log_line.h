// The service's log: lines on standard error.
#pragma once

#include <string>

namespace freshen::service {

// Writes one line whole, whatever the request or a library put into it: control characters
// become "?". Safe from several threads at once.
void WriteLogLine(std::string line);

}  // namespace freshen::service
