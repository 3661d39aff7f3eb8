// The worker thread beside the dialog: it reaches into the dialog only while no one is destroying it,
// and never holds it across the download, so that closing the window in the middle of a download
// ends the dialog at once and the thread, which goes on until its download ends, never reaches into
// the destroyed dialog (the sanitizer build sees to that).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "dialog/dialog.h"
#include "headless_dialog_fixture.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "protocol/worker_host.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "transfer/paths.h"
#include "transfer/worker_file.h"

namespace freshen {
namespace {

constexpr char kWorkerPath[] = "/downloads/TessikFreshenWorker.exe";

// The real worker step; only the check is scripted. The step reads the updater until it returns, also
// after the dialog has gone, so the test's end waits for that.
class OfferingUpdater : public QuickCheck {
 public:
  CheckResult Check() override { return {UPDATE_AVAILABLE, 0}; }
  CheckResult RunWorker(WorkerHost& host) override {
    ++mStepsStarted;
    const CheckResult result = QuickCheck::RunWorker(host);
    ++mStepsReturned;
    return result;
  }
  bool StepsReturned() const { return mStepsReturned == mStepsStarted; }

 private:
  std::atomic<int> mStepsStarted{0};
  std::atomic<int> mStepsReturned{0};
};

class WorkerThreadTest : public test::HeadlessDialogTest {
 protected:
  void SetUp() override {
    HeadlessDialogTest::SetUp();
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen", u"DebugUrl_v2",
                                 FromUtf8(mService->BaseUrl() + "Freshen/"));
    mService->ExpectServiceCall("/Freshen/TesfrWebservice.asmx/ReportUpdateStatus", "UpdateStatusXML",
                                "<ReportUpdateStatusResult/>", test::kAnyNumber);
    mUpdater.mMaxUpdateableVersion = u"14.1.300";
    mUpdater.mWorkerUrl = FromUtf8(mService->BaseUrl() + (kWorkerPath + 1));
  }

  void TearDown() override {
    EndRun();
    mService.reset();
    EXPECT_TRUE(test::WaitFor([this] { return mUpdater.StepsReturned(); }));
    WaitForStatusReports(std::chrono::seconds(10));
    HeadlessDialogTest::TearDown();
  }

  // Runs the dialog up to the update offer.
  void Offer() {
    MakeDialog(mUpdater);
    StartRun();
    ASSERT_TRUE(mWindow->RunOnUi([] {}));  // initialisation has run
    ASSERT_TRUE(test::PollThreadEnds(*mWindow, *mDialog));
    ASSERT_EQ(mDialog->DialogStateValue(), UPDATE_OFFER);
  }

  bool Downloading() const {
    for (const test::HttpRequest& request : mService->Requests())
      if (request.path == kWorkerPath) return true;
    return false;
  }

  OfferingUpdater mUpdater;
};

TEST_F(WorkerThreadTest, ClosingTheWindowDuringTheDownloadDoesNotWaitForIt) {
  test::HttpAnswer stall;
  stall.misbehaviour = test::HttpAnswer::Misbehaviour::Stall;
  mService->Expect("GET", kWorkerPath, stall);
  Offer();
  ASSERT_TRUE(mWindow->Click(UPDATE_NOW_BUTTON));
  ASSERT_TRUE(test::WaitFor([this] { return Downloading(); }));

  // The user closes the window and confirms; the dialog ends and goes while the download still stalls.
  mWindow->QueueMessageBoxAnswer(kIdYes);
  mWindow->PostClose();
  ASSERT_EQ(mRun.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(mRun.get(), 9);
  auto destroyed = std::async(std::launch::async, [this] { mDialog.reset(); });
  EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);

  // The download ends with the service; the worker step fails and finds no dialog to tell.
  mService.reset();
  EXPECT_TRUE(test::WaitFor([this] { return mLog.Contains("Can\xb4t download"); })) << mLog.Text();
  destroyed.wait();
}

// While the dialog is being destroyed (its access lock held exclusively), the thread's download goes
// on but shows no progress in the dialog; once the lock is free it does, and a refused worker fails
// the step and is removed.
TEST_F(WorkerThreadTest, TheThreadTouchesTheDialogOnlyUnderItsLock) {
  mService->ExpectFile(kWorkerPath, std::string(256 * 1024, 'x'));
  Offer();
  std::unique_lock destroying(DialogAccessLock());
  ASSERT_TRUE(mWindow->Click(UPDATE_NOW_BUTTON));
  ASSERT_TRUE(test::WaitFor([this] { return Downloading(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(mWindow->GetText(LBL_DOWNLOAD_PROGRESS), u"");
  EXPECT_EQ(mWindow->ProgressPos(PRG_PROGRESS), 0);
  destroying.unlock();

  EXPECT_TRUE(test::WaitFor([this] { return mLog.Contains("may not be started"); })) << mLog.Text();
  EXPECT_TRUE(test::PollThreadEnds(*mWindow, *mDialog));
  EXPECT_EQ(mDialog->DialogStateValue(), UPDATE_FAILED);
  EXPECT_EQ(mWindow->GetText(LBL_DOWNLOAD_PROGRESS), u"256.00 KB / 256.00 KB");
  std::u16string folder;
  std::u16string path;
  ASSERT_TRUE(GetWorkerPath(GetProgramInfo(), folder, path));
  EXPECT_FALSE(FileExists(path));
}

}  // namespace
}  // namespace freshen
