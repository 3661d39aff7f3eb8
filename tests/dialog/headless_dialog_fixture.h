// What the dialog tests that run a real Dialog beside its threads share: an isolated store and log, a
// loopback service that trusts the test CA, the headless backend with manual timers, and the dialog
// run on a thread of its own, ended when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "dialog/dialog.h"
#include "framework/headless_backend.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "protocol/updater.h"
#include "support/isolated_store.h"
#include "support/log_capture.h"
#include "support/loopback_service.h"
#include "support/sample_product.h"
#include "support/wait_for.h"

namespace freshen::test {

// Lets the dialog see each end of its work thread: fires the poll timer once the thread has ended,
// until no poll timer is left (one thread's outcome may start the next) or the window has ended.
// The thread's own wake may come first; its outcome has run to its end when this returns. False when
// a thread did not end in time.
inline bool PollThreadEnds(HeadlessBackend& window, const Dialog& dialog) {
  const bool ended = WaitFor(
      [&] {
        if (!window.TimerInterval(POLL_TIMER_ID)) return true;
        bool threadEnded = false;
        if (!window.RunOnUi([&] { threadEnded = !dialog.WorkThreadRunning(); })) return true;
        if (threadEnded) window.FireTimer(POLL_TIMER_ID);
        return !window.TimerInterval(POLL_TIMER_ID);
      },
      std::chrono::seconds(60));
  window.RunOnUi([] {});
  return ended;
}

// Waits until the dialog's run has begun; true also when it has already ended by itself (an unattended
// run may end before a test looks).
inline bool RunBegan(HeadlessBackend& window, std::future<int>& run) {
  return WaitFor([&] {
    return window.WaitUntilRunning(std::chrono::milliseconds(0)) ||
           run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
}

class HeadlessDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AdoptSampleProduct());
    auto backend =
        std::make_unique<HeadlessBackend>(HeadlessBackend::Timers::Manual, HeadlessBackend::Screen::Pretended);
    mWindow = backend.get();
    SetWindowBackend(std::move(backend));
  }

  // Ends a run still going, as a closed window does, and destroys the dialog.
  void EndRun() {
    if (mRun.valid()) {
      if (mDialog) mDialog->EndDialog(-100);
      mRun.wait();
    }
    mDialog.reset();
  }

  void TearDown() override {
    SetWindowBackend(nullptr);
    DiscardProgramInfo();
  }

  // Constructs the dialog for the updater and the run's options, as start-up does.
  void MakeDialog(QuickCheck& updater) {
    updater.mCmdLineInfo = &mCmdLine;
    mDialog = std::make_unique<Dialog>();
    mDialog->SetUpdater(&updater);
    mDialog->SetCmdLineInfo(&mCmdLine);
  }

  // Runs the dialog on a thread of its own and waits until its run has begun.
  void StartRun() {
    mRun = std::async(std::launch::async, [this] { return static_cast<int>(mDialog->DoModal()); });
    ASSERT_TRUE(RunBegan(*mWindow, mRun));
  }

  TrustTestCa mTrust;
  LogCapture mLog;
  IsolatedStore mStore;
  std::unique_ptr<LoopbackService> mService = std::make_unique<LoopbackService>();
  CmdLineInfo mCmdLine;
  HeadlessBackend* mWindow = nullptr;
  std::unique_ptr<Dialog> mDialog;
  std::future<int> mRun;
};

}  // namespace freshen::test
