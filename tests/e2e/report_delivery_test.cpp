// The status reports that the built client starts just before its process ends reach the service:
// the unattended failures, the -1 of a started worker, and a report that never gets an answer holds
// the end back by no more than the grace.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "build_settings.h"
#include "e2e/client_fixture.h"
#include "support/loopback_service.h"
#include "support/temp_env.h"

namespace freshen {
namespace {

using test::QuickCheckResponse;
using Statuses = std::vector<std::int32_t>;

class ReportDeliveryTest : public test::ClientFixture {};

TEST_F(ReportDeliveryTest, UnattendedFailuresReachTheService) {
  mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  // The check's call is cut while the service stays reachable for the report.
  const test::HttpAnswer cut{.misbehaviour = test::HttpAnswer::Misbehaviour::DropConnection};
  const struct {
    const char* network;  // what the client's online test says
    bool serverError;     // the answer carries an error message; else the call is cut
    UpdateStatusValue status;
  } cases[] = {{"online", true, REPORT_SERVER_ERROR},
               {"offline", false, REPORT_NO_INTERNET_CONNECTION},
               {"online", false, REPORT_SERVER_NOT_REACHED}};
  Statuses reported;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    test::ScopedEnv network("FRESHEN_TEST_NETWORK", std::string(c.network));
    if (c.serverError)
      mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                                 QuickCheckResponse("", 0, "", "maintenance"));
    else
      mService.Expect("POST", test::kQuickCheckPath, cut);
    EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent", "-WriteCheckResultToReg"}), END_RUN_ABORTED)
        << Log();
    reported.push_back(c.status);
    EXPECT_EQ(ReportedStatuses(), reported) << Log();
  }
}

TEST_F(ReportDeliveryTest, StartedWorkerThatIsNotWaitedForIsReported) {
  mService.ExpectServiceCall(test::kReportPath, "UpdateStatusXML", "<ok/>", test::kAnyNumber);
  // The first run downloads the worker; the second starts it from the cache at once.
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                             QuickCheckResponse("1.2.9", 0, WorkerUrl()));
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML", QuickCheckResponse("1.2.9", 0));
  ServeWorker();
  for (const Statuses& reported :
       {Statuses{REPORT_UPDATE_STARTED}, Statuses{REPORT_UPDATE_STARTED, REPORT_UPDATE_STARTED}}) {
    SCOPED_TRACE(reported.size());
    std::filesystem::remove(ProductFolder() + "/arguments.txt");
    EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateSilent"}), 0) << Log();
    EXPECT_FALSE(WorkerArguments().empty());
    EXPECT_EQ(ReportedStatuses(), reported) << Log();
  }
  EXPECT_EQ(Log().find("ExitCode"), std::string::npos);  // the worker step ended both runs
}

TEST_F(ReportDeliveryTest, ReportWithoutAnswerHoldsTheEndBackByTheGraceAtMost) {
  // The report's call alone would last a minute.
  test::ScopedEnv callTime("FRESHEN_TEST_CALL_TIMEOUT_SECONDS", std::string("60"));
  mService.ExpectServiceCall(test::kQuickCheckPath, "QuickCheckXML",
                             QuickCheckResponse("", 0, "", "maintenance"));
  mService.Expect("POST", test::kReportPath,
                  test::HttpAnswer{.misbehaviour = test::HttpAnswer::Misbehaviour::Stall});
  const auto grace = std::chrono::milliseconds(build::kReportGraceMilliseconds);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunClient({"-QuickCheck", "-UpdateCheckSilent"}, std::chrono::seconds(50)), END_RUN_ABORTED)
      << Log();
  EXPECT_LT(std::chrono::steady_clock::now() - start, grace + std::chrono::seconds(20));  // generous
  EXPECT_NE(Log().find("Status reports still running after " + std::to_string(grace.count()) +
                       " ms (1): the client ends without them"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace freshen
