// The banner thread beside the dialog: while it downloads, the dialog shows the built-in banner; a
// window revealed after the download shows the fetched one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "dialog/banner.h"
#include "framework/thread_handle.h"
#include "headless_dialog_fixture.h"
#include "info/registry_settings.h"
#include "support/file_bytes.h"
#include "support/wait_for.h"
#include "text/convert.h"

namespace freshen {
namespace {

constexpr char kBannerPath[] = "/Freshen/Banner/Banner_Sample_Tool_14.bmp";
constexpr int kDefaultStripHeight = 58 + 2;  // the built-in banner's height and the etched line
constexpr int kFetchedStripHeight = 80 + 2;

// A bottom-up bitmap of 400 by 80 pixels, 4000 bytes long; the pixels do not matter.
std::string FetchedBanner() {
  std::string bytes(4000, '\x7f');
  std::fill_n(bytes.begin(), 54, '\0');
  bytes[0] = 'B', bytes[1] = 'M', bytes[14] = 40;
  bytes[18] = static_cast<char>(400 & 0xff), bytes[19] = 400 >> 8, bytes[22] = 80;
  return bytes;
}

// A check that waits for a condition before it answers.
class WaitingUpdater : public QuickCheck {
 public:
  CheckResult Check() override {
    test::WaitFor(mReady);
    return {mResult, 0};
  }
  std::function<bool()> mReady = [] { return true; };
  std::int32_t mResult = NO_UPDATE;
};

class BannerThreadTest : public test::HeadlessDialogTest {
 protected:
  void SetUp() override {
    HeadlessDialogTest::SetUp();
    test::IsolatedStore::PutText(platform::Hive::CurrentUser, SettingsBaseKey, u"DebugBannerDownloadUrl_v2",
                                 FromUtf8(mService->BaseUrl() + "Freshen"));
    // 4000 bytes, 100 every 25 ms: the download lasts about a second.
    mService->Expect("GET", kBannerPath,
                     test::HttpAnswer{.body = FetchedBanner(),
                                      .contentType = "image/bmp",
                                      .misbehaviour = test::HttpAnswer::Misbehaviour::Trickle,
                                      .trickleBytes = 100,
                                      .tricklePause = std::chrono::milliseconds(25)});
    mUpdater.mMaxUpdateableVersion = u"14.1.300";
  }

  void TearDown() override {
    EndRun();
    // The thread must be gone before the service and the store it uses.
    EXPECT_TRUE(test::WaitFor([this] { return mBannerThread.HasEnded(); }));
    mService.reset();
    HeadlessDialogTest::TearDown();
  }

  // Constructs the dialog, starts the banner thread beside it as start-up does, and runs the dialog
  // once `beforeRun` holds.
  void Run(const std::function<bool()>& beforeRun) {
    MakeDialog(mUpdater);
    mBannerThread = StartDetachedThread([] { BannerThreadMain(); });
    ASSERT_TRUE(mBannerThread.IsThread());
    mDialog->SetBannerThread(mBannerThread);
    ASSERT_TRUE(test::WaitFor(beforeRun));
    StartRun();
    // Initialisation has run, unless the run has already ended by itself.
    ASSERT_TRUE(mWindow->RunOnUi([] {}) ||
                mRun.wait_for(std::chrono::seconds(30)) == std::future_status::ready);
    // The check's end is handled (the poll timer goes with it).
    ASSERT_TRUE(test::PollThreadEnds(*mWindow, *mDialog));
  }

  int StripHeight() const {
    CRect strip;
    return mWindow->GetRect(IDC_TRACK_WND, strip) ? strip.bottom - strip.top : -1;
  }
  std::string BannerFile() const {
    return mStore.Root() + "/cache/Tessik Software/Tessik Freshen/Sample Tool 14/Banner_Sample_Tool_14.bmp";
  }

  WaitingUpdater mUpdater;
  ThreadHandle mBannerThread;
};

TEST_F(BannerThreadTest, TheDialogShowsTheDefaultWhileTheThreadDownloads) {
  Run([] { return IsBannerDownloading(); });
  EXPECT_TRUE(mLog.Contains("Banner: Use Default")) << mLog.Text();
  EXPECT_FALSE(mLog.Contains("Banner: Use bannerFileNameWithPath")) << mLog.Text();
  EXPECT_EQ(StripHeight(), kDefaultStripHeight);

  ASSERT_TRUE(test::WaitFor([this] { return mBannerThread.HasEnded(); }));
  EXPECT_FALSE(IsBannerDownloading());
  EXPECT_EQ(test::ReadFile(BannerFile()), FetchedBanner());
}

// A silent quick check that finds an update reveals the window: by then the banner has arrived.
TEST_F(BannerThreadTest, AWindowRevealedAfterTheDownloadShowsTheFetchedBanner) {
  mCmdLine.mUpdateCheckSilent = true;
  mUpdater.mResult = UPDATE_AVAILABLE;
  mUpdater.mReady = [this] { return mBannerThread.HasEnded(); };
  Run([] { return true; });
  ASSERT_TRUE(mBannerThread.HasEnded());
  EXPECT_TRUE(mLog.Contains("Banner: Use bannerFileNameWithPath")) << mLog.Text();
  EXPECT_EQ(StripHeight(), kFetchedStripHeight);
  EXPECT_EQ(test::ReadFile(BannerFile()), FetchedBanner());
}

}  // namespace
}  // namespace freshen
