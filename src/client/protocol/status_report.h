// The status report: UpdateStatus.xml posted to "/ReportUpdateStatus" on a short-lived thread of its
// own, so the dialog never waits for the network. The answer is not used.
#pragma once

#include <tinyxml.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace freshen {

// A status value as the service knows it (-3, -1, 1 to 8).
using UpdateStatusValue = std::int32_t;

struct StatusReportParameter {
  UpdateStatusValue mStatus = 0;
  std::int32_t mUpdateId = 0;
};

// Starts a detached report thread that owns its parameter and returns at once. The thread reads
// only the process-wide product record, the settings and the log; a thread that cannot start is dropped.
void StartStatusReport(UpdateStatusValue status, std::int32_t updateId);

// The report thread's body: builds, posts and frees the document; ignores the answer and the result.
void StatusReportThread(std::unique_ptr<StatusReportParameter> parameter);

// Appends the root UpdateStatus and its children to an empty document.
void CreateUpdateStatusXml(TiXmlDocument& document, const StatusReportParameter& parameter);

// Waits until every report thread started so far has ended; false when some still run at the timeout.
bool WaitForStatusReports(std::chrono::milliseconds timeout);

// Called at every end of the process: gives the report threads still running at most `grace` (the
// build's grace when not given) to deliver, returns as soon as they have ended, and logs the wait.
// Returns at once when none runs.
void LetStatusReportsLeave();
void LetStatusReportsLeave(std::chrono::milliseconds grace);

}  // namespace freshen
