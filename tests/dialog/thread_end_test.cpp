// The end of the check thread and of the worker thread reaches the dialog at once, through the UI
// thread's posted work: an unattended run goes on and ends by itself although the poll timer is set and
// never ticks (the fixture's timers fire only when a test fires them, which these tests never do).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "dialog/dialog.h"
#include "headless_dialog_fixture.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "support/temp_env.h"
#include "text/convert.h"

namespace freshen {
namespace {

constexpr char kQuickCheckPath[] = "/Freshen/TesfrWebservice.asmx/QuickCheck";
constexpr char kWorkerPath[] = "/files/TessikFreshenWorker.exe";

class ThreadEndTest : public test::HeadlessDialogTest {
 protected:
  void SetUp() override {
    HeadlessDialogTest::SetUp();
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen",
                                 u"DebugUrl_v2", FromUtf8(mService->BaseUrl() + "Freshen/"));
  }

  void TearDown() override {
    EndRun();
    WaitForStatusReports(std::chrono::seconds(10));
    mService.reset();  // fails the test for expected requests that never came
    HeadlessDialogTest::TearDown();
  }

  // Runs the dialog with the real check and worker step; the end code, or none when the run did not
  // end by itself (the bound only keeps a broken build from hanging the suite).
  std::optional<int> RunUnattended() {
    MakeDialog(mUpdater);
    StartRun();
    if (mRun.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return mRun.get();
  }

  test::ScopedEnv mNetwork{"FRESHEN_TEST_NETWORK", "online"};
  QuickCheck mUpdater;
};

TEST_F(ThreadEndTest, ASilentQuickCheckEndsWithoutATimerTick) {
  mService->ExpectServiceCall(kQuickCheckPath, "QuickCheckXML",
                              "<QuickCheckResponse><MaxUpdateableProductVersionExistingOnServer>14.1.300"
                              "</MaxUpdateableProductVersionExistingOnServer><MajorUpgradeProductVersion>0"
                              "</MajorUpgradeProductVersion></QuickCheckResponse>");
  mCmdLine.mQuickCheck = 1;
  mCmdLine.mUpdateCheckSilent = 1;
  EXPECT_EQ(RunUnattended(), END_UPDATE_AVAILABLE) << mLog.Text();
}

// Two thread ends in a row: the check's answer starts the worker step, whose failed download ends the
// silent run.
TEST_F(ThreadEndTest, AFailedWorkerStepEndsASilentRunWithoutATimerTick) {
  mService->ExpectServiceCall(kQuickCheckPath, "QuickCheckXML",
                              "<QuickCheckResponse><FreshenWorkerUrl>" + mService->BaseUrl() +
                                  (kWorkerPath + 1) + "</FreshenWorkerUrl></QuickCheckResponse>");
  mService->Expect("GET", kWorkerPath, test::HttpAnswer{.status = 404});
  mCmdLine.mUpdateSilent = 1;
  EXPECT_EQ(RunUnattended(), END_RUN_ABORTED) << mLog.Text();
  EXPECT_TRUE(mLog.Contains("Can\xb4t download")) << mLog.Text();
  EXPECT_EQ(mDialog->DialogStateValue(), PLEASE_CONTACT_SUPPORT);
}

}  // namespace
}  // namespace freshen
