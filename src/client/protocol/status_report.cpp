/*
 * Sends status reports in the background and lets the process wait for them at its end.
 * StartStatusReport counts a report and hands its parameter to a detached thread, which builds the
 * document, posts it and counts itself out through ReportEnded. As detached threads cannot be
 * joined, the shared count with its lock and condition variable is the only way to learn that they
 * are done. Each increment therefore needs exactly one matching decrement, or the waits run to
 * their timeout.
 */
#include "protocol/status_report.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "build_settings.h"
#include "info/client_version.h"
#include "info/program_record.h"
#include "log/log.h"
#include "protocol/request_document.h"
#include "protocol/request_text.h"
#include "protocol/web_service_call.h"
#include "text/format.h"

namespace freshen {
namespace {

// The count of report threads still running. Never destroyed: a thread may end while the process
// shuts down.
struct RunningReports {
  std::mutex lock;
  std::condition_variable ended;
  int count = 0;
};

RunningReports& Running() {
  static auto* const running = new RunningReports();
  return *running;
}

void ReportEnded() {
  RunningReports& running = Running();
  std::lock_guard hold(running.lock);
  --running.count;
  // Waiters recheck the count themselves, so waking them for each ended thread is harmless while
  // others still run.
  running.ended.notify_all();
}

// Milliseconds as a log argument.
std::int32_t LoggedMilliseconds(std::chrono::milliseconds time) {
  // The log format takes a 32-bit number, so longer times, from about 24.8 days, are capped rather
  // than wrapped.
  return static_cast<std::int32_t>(std::clamp<std::chrono::milliseconds::rep>(time.count(), 0, INT32_MAX));
}

}  // namespace

void StartStatusReport(UpdateStatusValue status, std::int32_t updateId) {
  // Allocated before the count is raised, so a failure here leaves the count as it was.
  auto parameter = std::make_unique<StatusReportParameter>(StatusReportParameter{status, updateId});
  {
    std::lock_guard hold(Running().lock);
    // Counted before the thread exists. Counting inside the thread would let a waiter see 0 and
    // leave while a report is just starting.
    ++Running().count;
  }
  try {
    std::thread(StatusReportThread, std::move(parameter)).detach();
  } catch (const std::system_error&) {
    // No thread will run to count itself out, so the increment is taken back here.
    ReportEnded();
  }
}

void StatusReportThread(std::unique_ptr<StatusReportParameter> parameter) {
  try {
    // Declared inside the try block so that the document is destroyed before the thread counts
    // itself out.
    TiXmlDocument document;
    CreateUpdateStatusXml(document, *parameter);
    std::u16string answer;
    CallWebService(document, u"UpdateStatusXML", u"/ReportUpdateStatus", answer);
  } catch (const std::bad_alloc&) {
    // Nothing to report with; the run goes on without this report.
  }
  // Freed by hand because a by-value parameter would otherwise live until after ReportEnded, when
  // the process may already be ending.
  parameter.reset();
  ReportEnded();
}

void CreateUpdateStatusXml(TiXmlDocument& document, const StatusReportParameter& parameter) {
  LogInfo(u"CreateUpdateStatusXml start");
  LogInfo(u"start to build UpdateStatus.xml");
  auto* root = new TiXmlElement("UpdateStatus");
  document.LinkEndChild(root);

  AppendTextElement(*root, "Version", ToRequestText(ClientVersion));
  LogInfo(u"Version: %s", ClientVersion);

  AddMacElement(*root);

  const bool stub = GetProgramInfo().IsStubExe != 0;
  AppendTextElement(*root, "IsStub", stub ? "1" : "0");
  LogInfo(stub ? u"IsStub = true" : u"IsStub = false");

  const std::u16string status = Format(u"%d", static_cast<std::int32_t>(parameter.mStatus));
  AppendTextElement(*root, "Status", ToRequestText(status));
  LogInfo(u"Status: %s", status);

  // An id of 0 stands for no id and is sent as an empty element, not as the digit 0.
  if (parameter.mUpdateId != 0) {
    const std::u16string updateId = Format(u"%d", parameter.mUpdateId);
    AppendTextElement(*root, "UpdateId", ToRequestText(updateId));
    LogInfo(u"UpdateId: %s", updateId);
  } else {
    AppendTextElement(*root, "UpdateId", {});
    LogInfo(u"UpdateId == 0");
  }
  LogInfo(u"CreateUpdateStatusXml end");
}

bool WaitForStatusReports(std::chrono::milliseconds timeout) {
  RunningReports& running = Running();
  std::unique_lock hold(running.lock);
  // The wait releases the lock, which lets ending threads lower the count. The predicate is tested
  // first, so a count of 0 returns true without waiting.
  return running.ended.wait_for(hold, timeout, [&running] { return running.count == 0; });
}

void LetStatusReportsLeave(std::chrono::milliseconds grace) {
  RunningReports& running = Running();
  std::unique_lock hold(running.lock);
  // Kept for the log, since the count changes during the wait. A report started meanwhile is not
  // in this number but is still waited for.
  const int inFlight = running.count;
  if (inFlight == 0) return;
  const auto start = std::chrono::steady_clock::now();
  const bool ended = running.ended.wait_for(hold, grace, [&running] { return running.count == 0; });
  // Read while the lock is held again. With three reports at the start and one ended within the
  // grace, the warning names 2.
  const int left = running.count;
  // Released before logging, so ending threads are not held up by the log.
  hold.unlock();
  if (!ended) {
    LogWarning(u"Status reports still running after %d ms (%d): the client ends without them",
               LoggedMilliseconds(grace), left);
    return;
  }
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  LogInfo(u"Waited %d ms for the status reports still running (%d)", LoggedMilliseconds(waited), inFlight);
}

void LetStatusReportsLeave() {
  LetStatusReportsLeave(std::chrono::milliseconds(build::kReportGraceMilliseconds));
}

}  // namespace freshen
