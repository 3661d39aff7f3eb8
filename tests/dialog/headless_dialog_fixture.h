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
// False when a thread did not end in time.
inline bool PollThreadEnds(HeadlessBackend& window, const Dialog& dialog) {
  return WaitFor(
      [&] {
        if (!window.TimerInterval(POLL_TIMER_ID)) return true;
        bool ended = false;
        if (!window.RunOnUi([&] { ended = !dialog.WorkThreadRunning(); })) return true;
        if (ended) window.FireTimer(POLL_TIMER_ID);
        return !window.TimerInterval(POLL_TIMER_ID);
      },
      std::chrono::seconds(60));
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

  // Runs the dialog on a thread of its own and waits until its window runs.
  void StartRun() {
    mRun = std::async(std::launch::async, [this] { return static_cast<int>(mDialog->DoModal()); });
    ASSERT_TRUE(mWindow->WaitUntilRunning());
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
