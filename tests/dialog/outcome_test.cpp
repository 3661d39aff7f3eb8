// The outcome of a finished check or worker step, row by row: the look it enters, the status reports it
// sends (with the update id each carries), whether the run ends by itself and with which code; and the
// notice looks, entered over the upgrade offer so that what each of them hides or keeps shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialog/dialog.h"
#include "headless_dialog_fixture.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "protocol/worker_host.h"
#include "text/convert.h"

namespace freshen {
namespace {

// Not 0, so that a report that leaves the update id out shows.
constexpr std::int32_t kUpdateId = 42;

using Report = std::pair<std::int32_t, std::int32_t>;  // status value, update id (0: no text)
using Reports = std::vector<Report>;

class ScriptedUpdater : public QuickCheck {
 public:
  CheckResult Check() override { return {mCheckResult, kUpdateId}; }
  CheckResult RunWorker(WorkerHost&) override { return {mWorkerResult, kUpdateId}; }
  std::int32_t mCheckResult = NO_UPDATE;
  std::int32_t mWorkerResult = WORKER_FAILED;
};

class OutcomeTest : public test::HeadlessDialogTest {
 protected:
  void SetUp() override {
    HeadlessDialogTest::SetUp();
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen",
                                 u"DebugUrl_v2", FromUtf8(mService->BaseUrl() + "Freshen/"));
    mService->ExpectServiceCall("/Freshen/TesfrWebservice.asmx/ReportUpdateStatus", "UpdateStatusXML",
                                "<ReportUpdateStatusResult/>", test::kAnyNumber);
    mUpdater.mMaxUpdateableVersion = u"14.1.300";
    mUpdater.mMajorUpgradeVersion = 15;
  }

  void TearDown() override {
    EndRun();
    WaitForStatusReports(std::chrono::seconds(10));
    mService.reset();
    HeadlessDialogTest::TearDown();
  }

  // Runs the dialog until the check, and any worker step it leads to, have been handled.
  void Run(std::int32_t checkResult) {
    mUpdater.mCheckResult = checkResult;
    MakeDialog(mUpdater);
    StartRun();
    // Initialisation has run, unless the run has already ended by itself.
    ASSERT_TRUE(mWindow->RunOnUi([] {}) ||
                mRun.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
    for (int i = 0; i < 5000 && mWindow->TimerInterval(POLL_TIMER_ID); ++i) {
      mWindow->FireTimer(POLL_TIMER_ID);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mWindow->RunOnUi([] {});  // a thread's own wake that stopped the timer has run to its end
  }

  // The end code, or none while the run goes on after `wait`.
  std::optional<int> EndCode(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    if (mRun.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return mRun.get();
  }

  Reports Reported() {
    EXPECT_TRUE(WaitForStatusReports(std::chrono::seconds(30)));
    Reports reports;
    const std::regex status("<Status>(-?[0-9]+)</Status>");
    const std::regex updateId("<UpdateId>([0-9]+)</UpdateId>");
    for (const std::string& document : mService->ServiceDocuments()) {
      std::smatch match;
      if (!std::regex_search(document, match, status)) continue;
      Report report{std::stoi(match[1]), 0};
      if (std::regex_search(document, match, updateId)) report.second = std::stoi(match[1]);
      reports.push_back(report);
    }
    std::sort(reports.begin(), reports.end());
    return reports;
  }

  ScriptedUpdater mUpdater;
};

struct OutcomeCase {
  const char* name;
  std::int32_t checkResult;
  std::int32_t workerResult;
  int updateCheckSilent, updateSilent;
  std::int32_t state;
  Reports reports;             // sorted
  std::optional<int> endCode;  // none: the look waits for the user
  const char* logLine;         // "" for none
  bool endedAsUnseenLook;      // ended because nobody can see the look, not by the outcome itself
};

std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) { return out << c.name; }

class OutcomeRowTest : public OutcomeTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeRowTest, LookReportsAndEnd) {
  const OutcomeCase& c = GetParam();
  mUpdater.mWorkerResult = c.workerResult;
  mCmdLine.mUpdateCheckSilent = c.updateCheckSilent;
  mCmdLine.mUpdateSilent = c.updateSilent;
  Run(c.checkResult);
  EXPECT_EQ(EndCode(c.endCode ? std::chrono::seconds(30) : std::chrono::milliseconds(300)), c.endCode);
  EXPECT_EQ(mDialog->DialogStateValue(), c.state);
  EXPECT_EQ(Reported(), c.reports);
  const std::string log = mLog.Text();
  if (*c.logLine) {
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
  }
  EXPECT_EQ(log.find("The window may not be shown: the run ends with") != std::string::npos,
            c.endedAsUnseenLook)
      << log;
}

constexpr char kUnexpectedCheck[] = "Dialog::OnTimer::CHECK_SERVER: Wrong mUpdateResult! (";

INSTANTIATE_TEST_SUITE_P(
    CheckAndWorkerStep, OutcomeRowTest,
    ::testing::Values(
        // The failures of the check end an unattended run by themselves.
        OutcomeCase{"NoWorker", NO_WORKER_AVAILABLE, 0, 1, 0, SERVER_ERROR_OCCURRED,
                    {{REPORT_SERVER_ERROR, kUpdateId}}, END_RUN_ABORTED, "", false},
        OutcomeCase{"ServerError", SERVER_ERROR, 0, 1, 0, SERVER_ERROR_OCCURRED,
                    {{REPORT_SERVER_ERROR, kUpdateId}}, END_RUN_ABORTED, "", false},
        OutcomeCase{"NotReached", SERVER_NOT_REACHED, 0, 1, 0, SERVER_MAINTENANCE,
                    {{REPORT_SERVER_NOT_REACHED, 0}}, END_RUN_ABORTED, "", false},
        OutcomeCase{"Offline", NO_INTERNET_CONNECTION, 0, 1, 0, CONNECTION_FAILED,
                    {{REPORT_NO_INTERNET_CONNECTION, kUpdateId}}, END_RUN_ABORTED, "", false},
        OutcomeCase{"NotBuilt", REQUEST_NOT_BUILT, 0, 0, 1, CLIENT_CANNOT_BUILD_REQUEST,
                    {{REPORT_REQUEST_NOT_BUILT, kUpdateId}}, END_RUN_ABORTED, "", false},
        // Attended, a failure waits for the user.
        OutcomeCase{"NoWorkerAttended", NO_WORKER_AVAILABLE, 0, 0, 0, SERVER_ERROR_OCCURRED,
                    {{REPORT_SERVER_ERROR, kUpdateId}}, std::nullopt, "", false},
        // An unexpected result ends only a silent run by itself; an unattended one ends as an unseen look.
        OutcomeCase{"UnexpectedSilent", -5, 0, 0, 1, PLEASE_CONTACT_SUPPORT, {{REPORT_UNEXPECTED, kUpdateId}},
                    END_RUN_ABORTED, kUnexpectedCheck, false},
        OutcomeCase{"UnexpectedUnattended", 8, 0, 1, 0, PLEASE_CONTACT_SUPPORT,
                    {{REPORT_UNEXPECTED, kUpdateId}}, END_RUN_ABORTED, kUnexpectedCheck, true},
        OutcomeCase{"UnexpectedAttended", 15, 0, 0, 0, PLEASE_CONTACT_SUPPORT,
                    {{REPORT_UNEXPECTED, kUpdateId}}, std::nullopt, kUnexpectedCheck, false},
        // A worker-mode step that returns did not start the worker.
        OutcomeCase{"WorkerModeSilent", USE_OLD_WORKER, WORKER_FAILED, 0, 1, PLEASE_CONTACT_SUPPORT, {},
                    END_RUN_ABORTED, "Dialog::OnTimer: PLEASE_CONTACT_SUPPORT", false},
        // A silent run installs the offered update at once; its worker step fails, or returns what
        // it should not.
        OutcomeCase{"WorkerFailed", UPDATE_AVAILABLE, WORKER_FAILED, 0, 1, UPDATE_FAILED,
                    {{REPORT_UPDATE_STARTED, kUpdateId}, {REPORT_WORKER_FAILED, kUpdateId}},
                    END_UPDATE_FAILED, "Update failed!", false},
        OutcomeCase{"WorkerUnexpected", UPDATE_AVAILABLE, NO_UPDATE, 0, 1, PLEASE_CONTACT_SUPPORT,
                    {{REPORT_UPDATE_STARTED, kUpdateId}, {REPORT_UNEXPECTED, kUpdateId}}, END_UPDATE_FAILED,
                    "Dialog::OnTimer::case UPDATE_IN_PROGRESS Wrong mUpdateResult! (1)", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& row) { return std::string(row.param.name); });

// Installing the upgrade from its offer: the stub cannot start here, so the dialog says to contact support.
TEST_F(OutcomeTest, UpgradeInstalledFromTheOfferEndsInContactSupport) {
  Run(UPGRADE_AVAILABLE);
  ASSERT_EQ(mDialog->DialogStateValue(), MAJOR_UPGRADE_OFFER);
  ASSERT_TRUE(mWindow->Click(radInstallNowMajorUpgradePopup));
  ASSERT_TRUE(mWindow->Click(CONTINUE_BUTTON));
  EXPECT_EQ(mDialog->DialogStateValue(), PLEASE_CONTACT_SUPPORT);
  EXPECT_EQ(Reported(), (Reports{{REPORT_UPGRADE_STUB_STARTED, kUpdateId}}));
  EXPECT_TRUE(mLog.Contains("Dialog::OnTimer: PLEASE_CONTACT_SUPPORT"));
  EXPECT_EQ(EndCode(std::chrono::milliseconds(300)), std::nullopt);
  ASSERT_TRUE(mWindow->Click(CLOSE_BUTTON));
  EXPECT_EQ(EndCode(), END_RUN_ABORTED);
}

struct NoticeCase {
  std::int32_t state;
  std::u16string message;
  const char* logLine;  // "" for none
  bool errorNotice;     // hides the upgrade offer and shows Close
};

std::ostream& operator<<(std::ostream& out, const NoticeCase& c) { return out << "state " << c.state; }

class NoticeLookTest : public OutcomeTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeLookTest, EnteredOverTheUpgradeOffer) {
  const NoticeCase& c = GetParam();
  Run(UPGRADE_AVAILABLE);
  ASSERT_EQ(mDialog->DialogStateValue(), MAJOR_UPGRADE_OFFER);
  ASSERT_FALSE(mWindow->IsVisible(CLOSE_BUTTON));
  ASSERT_TRUE(mWindow->RunOnUi([this, &c] { mDialog->SetDialogState(c.state); }));
  EXPECT_EQ(mDialog->DialogStateValue(), c.state);
  EXPECT_EQ(mWindow->GetText(LBL_MESSAGE_TEXT), c.message);
  EXPECT_EQ(mWindow->GetText(CLOSE_BUTTON), u"Close");
  EXPECT_TRUE(mWindow->IsEnabled(CLOSE_BUTTON));
  EXPECT_TRUE(mWindow->CloseRequestEnabled());
  EXPECT_EQ(mWindow->IsVisible(CLOSE_BUTTON), c.errorNotice);
  for (int offer :
       {linkMajorUpgradePopup, radInstallNowMajorUpgradePopup, CONTINUE_BUTTON, LBL_SERVER_VERSION})
    EXPECT_EQ(mWindow->IsVisible(offer), !c.errorNotice) << offer;
  const std::string log = mLog.Text();
  if (*c.logLine) {
    EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("Dialog::SetDialogState:"), std::string::npos) << log;
  }
}

constexpr char16_t kErrorNotice[] = u"Tessik Freshen has encountered an error. Please contact the support.";

INSTANTIATE_TEST_SUITE_P(
    Notices, NoticeLookTest,
    ::testing::Values(
        NoticeCase{CLIENT_CANNOT_BUILD_REQUEST, kErrorNotice,
                   "Dialog::SetDialogState: CLIENT_CANNOT_BUILD_REQUEST", true},
        NoticeCase{CONNECTION_FAILED, u"Connection to server failed. Please check your internet connection.",
                   "", false},
        NoticeCase{SERVER_MAINTENANCE, u"Server is temporarily unavailable during maintenance.", "", false},
        NoticeCase{SERVER_ERROR_OCCURRED, kErrorNotice, "Dialog::SetDialogState: SERVER_ERROR_OCCURRED",
                   true},
        NoticeCase{PLEASE_CONTACT_SUPPORT, kErrorNotice, "Dialog::SetDialogState: PLEASE_CONTACT_SUPPORT",
                   true},
        NoticeCase{NOT_STARTED, kErrorNotice, "Dialog::SetDialogState: Wrong mDialogState! (0)", true},
        NoticeCase{12, kErrorNotice, "Dialog::SetDialogState: Wrong mDialogState! (12)", true}),
    [](const ::testing::TestParamInfo<NoticeCase>& row) {
      return "State" + std::to_string(row.param.state);
    });

}  // namespace
}  // namespace freshen
