// A failure that the system layer finds worth a line of its own beyond the result code it returns (a
// damaged store file, say). The log implements it: the line goes to the log as an error. Any thread.
#pragma once

#include <string_view>

namespace freshen::platform {

void ReportFailure(std::u16string_view line);

}  // namespace freshen::platform
