// The client's one window: a modal dialog whose look follows the run's state, and which runs the
// check and the worker step on threads of their own, polled by a timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <shared_mutex>

#include "dialog/dialog_resources.h"
#include "dialog/hyperlink.h"
#include "dialog/wiz_track_wnd.h"
#include "framework/framework.h"
#include "framework/thread_handle.h"

namespace freshen {

class CmdLineInfo;
class QuickCheck;

enum DialogState : std::int32_t {
  NOT_STARTED = 0,
  CHECK_SERVER = 1,
  PREPARE_UPDATE_CHECK = 2,
  MAJOR_UPGRADE_OFFER = 3,
  UPDATE_OFFER = 4,
  NO_UPDATE_NEEDED = 5,
  UPDATE_IN_PROGRESS = 6,
  UPDATE_SUCCESSFUL = 7,
  UPDATE_FAILED = 8,
  CLIENT_CANNOT_BUILD_REQUEST = 14,
  CONNECTION_FAILED = 15,
  SERVER_MAINTENANCE = 16,
  SERVER_ERROR_OCCURRED = 17,
  PLEASE_CONTACT_SUPPORT = 18,
};

// The codes the dialog ends with, which start-up makes the exit code that the calling product reads.
// A silent quick check ends with the two "available" codes or-ed together.
enum DialogEndCode : std::int32_t {
  END_DIALOG_NOT_CREATED = -1,    // given by the window backend when the window cannot be made
  END_NOTHING_TO_INSTALL = 0,     // not due, up to date, ignored, or the upgrade's worker started
  END_RUN_ABORTED = 1,            // a failure or a final notice was shown, or the user ended the check
  END_UPDATE_AVAILABLE = 2,       // a newer build of the installed version was not installed
  END_UPGRADE_AVAILABLE = 4,      // a major upgrade was not installed
  END_UPDATE_AND_UPGRADE_AVAILABLE = END_UPDATE_AVAILABLE | END_UPGRADE_AVAILABLE,
  END_SELF_UPDATE_CONFIRMED = 8,  // a restart after a self-update found nothing newer and said so
  END_UPDATE_FAILED = 9,          // the worker could not be started, or the user ended the update
};

inline constexpr std::uintptr_t POLL_TIMER_ID = 4711;

class Dialog : public CDialog {
 public:
  Dialog();
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  void SetUpdater(QuickCheck* updater) { mUpdater = updater; }
  void SetCmdLineInfo(CmdLineInfo* cmdLineInfo) { mCmdLineInfo = cmdLineInfo; }
  void SetBannerThread(ThreadHandle thread) { mBannerThread = std::move(thread); }
  QuickCheck* Updater() const { return mUpdater; }

  void SetDialogState(std::int32_t state);
  std::int32_t DialogStateValue() const { return mDialogState; }

  // Bytes received so far of a download: fills the progress bar and the byte counts. Any thread.
  void ProgressDisplay(std::uint64_t received, std::uint64_t total);

  // Rows of the dialog's tables: a failed check and the notice it leads to (dialog_run.cpp), a notice
  // look (dialog_states.cpp).
  struct CheckFailure;
  struct NoticeLook;

  const CWizTrackWnd& Header() const { return mHeader; }
  const CHyperLink& Link(int id) const;
  // True while the check or the worker thread runs.
  bool WorkThreadRunning() const { return !mWorkThread.HasEnded(); }
  // From the check or the worker thread as it ends: the UI thread notices the end at once, without
  // waiting for the poll timer's next tick.
  void WakeForThreadEnd();

  // The result pair of the last finished check or worker step, written by that thread.
  std::atomic<std::int32_t> mUpdateResult{1};
  std::atomic<std::int32_t> mUpdateId{0};

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  void OnTimer(std::uintptr_t id) override;
  void OnClose() override;
  void OnCommand(int controlId) override;
  void OnWindowPosChanging(WindowPos& pos) override;
  bool PreTranslateMessage(const Msg& msg) override;

 private:
  void ShowUpgradeOffer(bool show);
  void ShowUpgradeNote(bool show);
  void RevealDialog();
  void FinishDialogState();
  void EnterNotice(const NoticeLook& look);
  void RunOutcomeLogic();
  void CheckOutcome();
  void EnterCheckFailure(const CheckFailure& failure);
  void EnterUnexpected(const char16_t* line, std::int32_t value, DialogEndCode silentEnd);
  void NoUpdateLogic();
  void UpdateAvailableLogic();
  void UpgradeLogic();
  void OnBtnClickedNowButton();
  void OnBnClickedCloseButton();
  void OnContinue();
  void OnDontShowAgain();
  void OnUpgradeChoice();
  void StartWorkerThread(const char16_t* failureLine);
  void NoticeWorkThreadEnd();
  void EndUnreachableFinalLook();
  std::u16string Text(std::int32_t id) const;

  QuickCheck* mUpdater = nullptr;
  CmdLineInfo* mCmdLineInfo = nullptr;
  std::int32_t mDialogState = NOT_STARTED;
  ThreadHandle mBannerThread;
  std::int32_t mDontShowAgain = 0;
  ThreadHandle mWorkThread;
  std::uintptr_t mTimerId = 0;
  std::atomic<std::int64_t> mDownloadTotal{0};
  std::atomic<std::int64_t> mDownloadOffset{0};
  TrackWndLayout mTrackLayout;
  CWizTrackWnd mHeader;
  CHyperLink mLinkLable{linkLable};
  CHyperLink mLinkMajorUpgrade{linkMajorUpgrade};
  CHyperLink mLinkMajorUpgradePopup{linkMajorUpgradePopup};
};

// Threads other than the UI thread hold this shared while they use gDialog; the dialog's destructor
// takes it exclusively after clearing gDialog, so it never disappears under them.
std::shared_mutex& DialogAccessLock();

// The body of the check thread: runs the check and hands its result pair to the dialog. Returns 0.
int CheckThreadMain(QuickCheck* updater);

// The one dialog, while it exists; the check, worker and banner threads reach it through this.
extern std::atomic<Dialog*> gDialog;
// While 0 the dialog window is never shown.
extern std::atomic<std::int32_t> gDialogMayShow;

}  // namespace freshen
