/*
 * Logs a failure line as an argument, so a percent sign in it stays plain text.
 */
#include "platform/failure_report.h"

#include "log/log.h"

namespace freshen::platform {

void ReportFailure(std::u16string_view line) { LogError(u"%s", line); }

}  // namespace freshen::platform
