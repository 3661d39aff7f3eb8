// The status report: UpdateStatus.xml posted to "/ReportUpdateStatus" on a short-lived thread of its
// own, so the dialog never waits for the network. The answer is not used.
#pragma once

#include <tinyxml.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace freshen {

// The status values of a report, each named for the moment the dialog sends it.
enum UpdateStatusValue : std::int32_t {
  REPORT_UPDATE_IGNORED = -3,        // an offered update closed with "don't notify me again" ticked
  REPORT_UPDATE_STARTED = -1,        // the offered update's worker run starts
  REPORT_WORKER_FAILED = 1,          // that worker run returned WORKER_FAILED
  REPORT_UPDATE_ENDED_BY_USER = 2,   // the user ended the run while the update was in progress
  REPORT_UNEXPECTED = 3,             // a result code or a state the dialog does not expect
  REPORT_NO_INTERNET_CONNECTION = 4,
  REPORT_SERVER_NOT_REACHED = 5,
  REPORT_REQUEST_NOT_BUILT = 6,
  REPORT_SERVER_ERROR = 7,           // NO_WORKER_AVAILABLE or SERVER_ERROR
  REPORT_UPGRADE_STUB_STARTED = 8,   // the major-upgrade worker was started from the upgrade offer
};

struct StatusReportParameter {
  UpdateStatusValue mStatus{};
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
