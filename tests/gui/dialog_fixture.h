// The client's dialog on the GTK backend, driven like a user would: a product in a language, an
// updater whose check and worker step give chosen results (and can be held), status reports going to
// a loopback service.
#pragma once

#include <gtest/gtest.h>

#include <future>

#include "dialog/dialog.h"
#include "dialog/dialog_template.h"
#include "gui/gui_support.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "protocol/worker_host.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/wait_for.h"
#include "text/convert.h"
#include "text/text_catalogue.h"

namespace freshen::test {

// Holds a thread until opened.
class Gate {
 public:
  Gate() : mOpened(mPromise.get_future().share()) {}
  void Open() {
    if (!mIsOpen.exchange(true)) mPromise.set_value();
  }
  void Wait() const { mOpened.wait(); }

 private:
  std::promise<void> mPromise;
  std::shared_future<void> mOpened;
  std::atomic<bool> mIsOpen{false};
};

class GatedUpdater : public QuickCheck {
 public:
  GatedUpdater(bool holdCheck, bool holdWorker) {
    if (!holdCheck) checkGate.Open();
    if (!holdWorker) workerGate.Open();
  }
  CheckResult Check() override {
    checkGate.Wait();
    return {checkResult, 0};
  }
  CheckResult RunWorker(WorkerHost& host) override {
    host.OnProgress(600 * 1024, 1200 * 1024);
    workerGate.Wait();
    return {WORKER_FAILED, 0};
  }
  std::int32_t checkResult = NO_UPDATE;
  Gate checkGate;
  Gate workerGate;
};

inline constexpr std::int32_t kEnglish = 1033;
inline constexpr std::int32_t kGerman = 1031;
inline constexpr std::int32_t kJapanese = 1041;

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mStore = std::make_unique<IsolatedStore>();
    mService = std::make_unique<LoopbackService>();
    mService->ExpectServiceCall("/Freshen/TesfrWebservice.asmx/ReportUpdateStatus", "UpdateStatusXML",
                                "<ReportUpdateStatusResult/>", kAnyNumber);
    IsolatedStore::PutText(platform::Hive::CurrentUser, u"Software\\Tessik\\Tessik Freshen", u"DebugUrl_v2",
                           FromUtf8(mService->BaseUrl() + "Freshen/"));
    mBackend = InstallGtkBackend();
    ASSERT_NE(mBackend, nullptr);
    Product(kEnglish);
  }

  void TearDown() override {
    Finish();
    SetWindowBackend(nullptr);
    DiscardProgramInfo();
    mService.reset();
    mStore.reset();
  }

  // Ends the run and lets its threads go.
  void Finish() {
    if (mUpdater) {
      mUpdater->checkGate.Open();
      mUpdater->workerGate.Open();
    }
    if (mRun.valid() && mRun.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      mDialog->EndDialog(-100);
      // A message box left open keeps the run going until it is answered.
      while (mRun.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        mBackend->RunOnUi([this] {
          if (GtkWidget* box = mBackend->OpenMessageBox())
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
        });
      }
    }
    if (mDialog) test::WaitFor([this] { return !mDialog->WorkThreadRunning(); });
    WaitForStatusReports(std::chrono::seconds(10));
    mDialog.reset();
    mUpdater.reset();
  }

  void Product(std::int32_t language) {
    ProgramInfo info;
    info.ProgramName = u"Sample & Tool";
    info.ProgramVersion = u"14.1.234";
    info.InstalledLocation = u"/opt/sample/";
    info.Language = language;
    DiscardProgramInfo();
    ASSERT_EQ(AdoptProgramInfo(info), 1);
  }

  // Starts the dialog with this check result; unless the check is held, waits until its outcome is
  // on the screen. A held worker step waits until Finish.
  void Run(std::int32_t checkResult, bool holdCheck = false, bool holdWorker = false) {
    Finish();
    mUpdater = std::make_unique<GatedUpdater>(holdCheck, holdWorker);
    mUpdater->checkResult = checkResult;
    mUpdater->mMaxUpdateableVersion = u"14.1.300";
    mUpdater->mMajorUpgradeVersion = 15;
    mUpdater->mChangesUrl = mChangesUrl;
    mUpdater->mCmdLineInfo = &mCmdLine;
    mDialog = std::make_unique<Dialog>();
    mDialog->SetUpdater(mUpdater.get());
    mDialog->SetCmdLineInfo(&mCmdLine);
    mRun = std::async(std::launch::async, [this] { return static_cast<int>(mDialog->DoModal()); });
    ASSERT_TRUE(mBackend->WaitUntilRunning());
    ASSERT_TRUE(mBackend->RunOnUi(Settle));  // initialisation has run
    if (!holdCheck) PollThreads();
    ASSERT_TRUE(mBackend->RunOnUi(Settle));
  }

  // Lets the dialog handle the end of every thread it runs: ticks the poll timer once its work thread
  // has ended, until no poll timer is left (one thread's outcome may start the next).
  void PollThreads() {
    ASSERT_TRUE(test::WaitFor(
        [this] {
          if (!mBackend->TimerInterval(POLL_TIMER_ID)) return true;
          bool ended = false;
          if (!mBackend->RunOnUi([this, &ended] { ended = !mDialog->WorkThreadRunning(); })) return true;
          if (ended) mBackend->FireTimer(POLL_TIMER_ID);
          return !mBackend->TimerInterval(POLL_TIMER_ID);
        },
        std::chrono::seconds(60)));
  }

  std::optional<int> EndCode() {
    if (mRun.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return std::nullopt;
    return mRun.get();
  }
  bool Running() { return mRun.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready; }

  std::string Catalogue(TextId id) const { return ToUtf8(GetText(GetProgramInfo().Language, id)); }

  // What the widgets show (UI thread).
  bool Mapped(int control) const { return gtk_widget_get_mapped(mBackend->Widget(control)); }
  bool Sensitive(int control) const { return gtk_widget_get_sensitive(mBackend->Widget(control)); }
  std::string Shown(int control) const {
    if (GtkWidget* label = mBackend->Label(control)) return gtk_label_get_text(GTK_LABEL(label));
    return gtk_button_get_label(GTK_BUTTON(mBackend->Widget(control)));
  }

  // The message box the UI thread shows now, waiting for it to appear.
  GtkWidget* WaitForMessageBox() {
    GtkWidget* box = nullptr;
    test::WaitFor(
        [this, &box] {
          return !mBackend->RunOnUi([this, &box] { box = mBackend->OpenMessageBox(); }) || box;
        },
        std::chrono::seconds(5));
    return box;
  }

  TrustTestCa mTrust;
  LogCapture mLog;
  std::unique_ptr<IsolatedStore> mStore;
  std::unique_ptr<LoopbackService> mService;
  GtkBackend* mBackend = nullptr;
  CmdLineInfo mCmdLine;
  std::u16string mChangesUrl;  // given to the next run's updater
  std::unique_ptr<GatedUpdater> mUpdater;
  std::unique_ptr<Dialog> mDialog;
  std::future<int> mRun;
};

}  // namespace freshen::test
