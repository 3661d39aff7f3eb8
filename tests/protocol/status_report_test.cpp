// Status reports posted by their own threads to the loopback service over real TLS.
#include "protocol/status_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "protocol_fixture.h"
#include "support/wait_for.h"

namespace freshen {
namespace {

using namespace std::chrono_literals;

class StatusReportTest : public test::ProtocolTest {
 protected:
  // Every report thread must be gone before the service, the store and the log of a test.
  static void WaitForReports() { ASSERT_TRUE(WaitForStatusReports(60s)); }
};

TEST_F(StatusReportTest, DocumentOnTheWire) {
  Adopt();
  {
    test::LoopbackService service;
    PointAt(service.BaseUrl());
    service.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "");
    StartStatusReport(REPORT_UPDATE_STARTED, 0);
    WaitForReports();
    const std::vector<std::string> documents = service.ServiceDocuments();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0], test::MachineDocument("update_status.xml"));
  }
  const std::string log = Log();
  for (const char* line :
       {"CreateUpdateStatusXml start", "start to build UpdateStatus.xml", "Version: 5.0.78", "IsStub = false",
        "Status: -1", "UpdateId == 0", "CreateUpdateStatusXml end", "/ReportUpdateStatus result = 0"}) {
    EXPECT_TRUE(test::HasLogLine(log, "INF", line)) << line;
  }
}

TEST_F(StatusReportTest, StubAndUpdateId) {
  mRecord.IsStubExe = 1;
  Adopt();
  test::LoopbackService service;
  PointAt(service.BaseUrl());
  service.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "");
  StartStatusReport(REPORT_UPGRADE_STUB_STARTED, 7);
  WaitForReports();
  const std::vector<std::string> documents = service.ServiceDocuments();
  ASSERT_EQ(documents.size(), 1u);
  const std::string& document = documents[0];
  for (const char* element :
       {"    <IsStub>1</IsStub>\n", "    <Status>8</Status>\n", "    <UpdateId>7</UpdateId>\n"}) {
    EXPECT_NE(document.find(element), std::string::npos) << element;
  }
  EXPECT_TRUE(test::HasLogLine(Log(), "INF", "UpdateId: 7"));
}

TEST_F(StatusReportTest, ReportsInQuickSuccessionAllArrive) {
  Adopt();
  test::LoopbackService service;
  PointAt(service.BaseUrl());
  service.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "", 3);
  for (const UpdateStatusValue status : {REPORT_UPDATE_STARTED, REPORT_WORKER_FAILED, REPORT_UPDATE_IGNORED})
    StartStatusReport(status, 0);
  WaitForReports();
  std::vector<std::string> statuses;
  for (const std::string& document : service.ServiceDocuments()) {
    const std::size_t at = document.find("<Status>");
    ASSERT_NE(at, std::string::npos);
    statuses.push_back(document.substr(at + 8, document.find('<', at + 8) - at - 8));
  }
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<std::string>{"-1", "-3", "1"}));
}

TEST_F(StatusReportTest, UndeliverableReportIsLoggedAndEnds) {
  Adopt();
  PointAt(DeadBaseUrl());
  StartStatusReport(REPORT_SERVER_NOT_REACHED, 0);
  WaitForReports();
  EXPECT_TRUE(test::HasLogLine(Log(), "ERR", "/ReportUpdateStatus result = 12029"));
}

// The grace at the process's end: it returns as soon as the reports have ended, is bounded when a
// report never ends, and says nothing when none runs.
TEST_F(StatusReportTest, GraceAtTheEndWaitsForRunningReportsOnly) {
  Adopt();
  LetStatusReportsLeave(60s);
  EXPECT_EQ(Log().find("Waited"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Status reports still running"), std::string::npos) << Log();

  {
    test::LoopbackService service;
    PointAt(service.BaseUrl());
    // An answer that takes a while, so the report still runs when the grace begins.
    service.Expect("POST", test::kReportPath,
                   test::HttpAnswer{.body = test::ServiceStringResult(""),
                                    .misbehaviour = test::HttpAnswer::Misbehaviour::Trickle,
                                    .trickleBytes = 8,
                                    .tricklePause = 30ms});
    StartStatusReport(REPORT_SERVER_ERROR, 0);
    LetStatusReportsLeave(60s);
    EXPECT_TRUE(WaitForStatusReports(0s));
    EXPECT_EQ(service.Requests().size(), 1u);
  }
  const std::string log = Log();
  EXPECT_TRUE(test::HasLogLine(log, "INF", "/ReportUpdateStatus result = 0")) << log;
  EXPECT_NE(log.find("ms for the status reports still running (1)"), std::string::npos) << log;
}

TEST_F(StatusReportTest, GraceEndsWhileAReportNeverGetsAnAnswer) {
  Adopt();
  {
    test::LoopbackService service;
    PointAt(service.BaseUrl());
    service.Expect("POST", test::kReportPath,
                   test::HttpAnswer{.misbehaviour = test::HttpAnswer::Misbehaviour::Stall});
    StartStatusReport(REPORT_SERVER_ERROR, 0);
    // The report has reached the service (and stalls there) before the grace begins.
    ASSERT_TRUE(test::WaitFor([&service] { return !service.Requests().empty(); }));
    EXPECT_EQ(service.Requests().size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    LetStatusReportsLeave(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // hang guard; the call alone may take minutes
    EXPECT_FALSE(WaitForStatusReports(0s));
    EXPECT_TRUE(test::HasLogLine(
        Log(), "WAR", "Status reports still running after 300 ms (1): the client ends without them"))
        << Log();
  }  // the stalled connection closes with the service, and the report ends
  WaitForReports();
}

}  // namespace
}  // namespace freshen
