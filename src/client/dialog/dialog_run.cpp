// The dialog's run: initialisation, the threads it polls, and the outcome logic that moves it on.
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "dialog/dialog.h"
#include "dialog/worker_thread.h"
#include "info/client_version.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "text/decimal.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

// Window systems keep screen coordinates in 16 bits; a position beyond them is moved to their edge, so
// that no sum of a position and a window size can overflow.
constexpr int kMinScreenCoordinate = -32768;
constexpr int kMaxScreenCoordinate = 32767;

// "%d %d": two decimal integers separated by white space, clamped to the screen's coordinate range;
// false when the text holds fewer.
bool ReadWindowRec(std::u16string_view text, int& x, int& y) {
  // Each call cuts what it has read off the front of the text, so the second call goes on behind
  // the first number. For "-40000 12" the first call stops at index 6, clamps the value to -32768
  // and leaves " 12", from which the second reads 12.
  auto readInt = [&text](int& value) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == u'-' || text[digits] == u'+')) ++digits;
    const std::size_t first = digits;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
    // No digit was passed: the text is empty, holds a sign alone or starts with something else.
    if (digits == first) return false;
    value = std::clamp(ParseDecimal(text.substr(i, digits - i)), kMinScreenCoordinate, kMaxScreenCoordinate);
    text.remove_prefix(digits);
    return true;
  };
  // When the second number is missing, x has already been written, so the caller must ignore both
  // values on false. Text behind the second number is not looked at.
  return readInt(x) && readInt(y);
}

}  // namespace

// A failed check: the notice it shows and the status it reports. An unattended run ends there.
struct Dialog::CheckFailure {
  UpdateResult result;
  DialogState notice;
  UpdateStatusValue report;
  bool reportsUpdateId;  // an unreachable server is reported without the update id
};

namespace {

// CheckOutcome searches this table before its own switch; a result listed here does not reach the
// switch. NO_WORKER_AVAILABLE and SERVER_ERROR lead to the same notice and report.
constexpr Dialog::CheckFailure kCheckFailures[] = {
    {NO_WORKER_AVAILABLE, SERVER_ERROR_OCCURRED, REPORT_SERVER_ERROR, true},
    {SERVER_NOT_REACHED, SERVER_MAINTENANCE, REPORT_SERVER_NOT_REACHED, false},
    {NO_INTERNET_CONNECTION, CONNECTION_FAILED, REPORT_NO_INTERNET_CONNECTION, true},
    {REQUEST_NOT_BUILT, CLIENT_CANNOT_BUILD_REQUEST, REPORT_REQUEST_NOT_BUILT, true},
    {SERVER_ERROR, SERVER_ERROR_OCCURRED, REPORT_SERVER_ERROR, true},
};

}  // namespace

// Check runs without the access lock, because the dialog's destructor takes that lock exclusively
// and would have to wait for the whole check. The first look at gDialog is therefore only an early
// exit, and the pointer is loaded again under the lock before it is used.
int CheckThreadMain(QuickCheck* updater) {
  if (!gDialog.load() || !updater) return 0;
  const CheckResult result = updater->Check();
  std::shared_lock access(DialogAccessLock());
  if (Dialog* dialog = gDialog.load()) {
    // The pair is two separate atomics, not one unit. The outcome logic reads them after this
    // thread has ended, so it sees both from the same check.
    dialog->mUpdateResult = result.mResultCode;
    dialog->mUpdateId = result.mUpdateId;
  }
  return 0;
}

// Fills in the texts, places the window, decides whether it may be shown and starts the check
// thread. The updater and the options must have been set before the modal run, since both are used
// here.
bool Dialog::OnInitDialog() {
  CDialog::OnInitDialog();
  const ProgramInfo& info = GetProgramInfo();
  SetIcon(IDR_MAINFRAME);
  CWnd(LBL_SERVER_VERSION).SetBold(true);
  CWnd(lblImportantHint).SetBold(true);
  SetWndText(info.IsStubExe ? info.ProgramTitle : Format(u"%s %s", Text(TXT_FRESHEN_NAME), ClientVersion));

  std::u16string major, minor, build;
  SplitVersion(info.ProgramVersion, major, minor, build);
  // With major 14, minor 2 and build 850 the strip reads "Version 14.2 Build 850", and for a stub
  // just "Version 14".
  mHeader.SetupHeader(
      &mTrackLayout,
      info.IsStubExe ? Format(u"Version %s", major) : Format(u"Version %s.%s Build %s", major, minor, build),
      info.ProgramTitle);

  CWnd(LBL_MESSAGE_TEXT).SetWndText(Text(TXT_CONNECTING_TO_SERVER));
  CWnd(LBL_SERVER_VERSION_TEXT).SetWndText(Text(TXT_AVAILABLE_VERSION_LABEL));
  CWnd(LBL_SERVER_VERSION).SetWndText(u"");
  CWnd(LBL_DOWNLOAD_PROGRESS).SetWndText(u"");
  CWnd(UPDATE_NOW_BUTTON).SetWndText(Text(TXT_INSTALL));
  CWnd(CLOSE_BUTTON).SetWndText(Text(TXT_NOT_NOW));
  CWnd(CHK_DONT_SHOW_AGAIN).SetWndText(Text(TXT_DONT_NOTIFY_AGAIN));
  mLinkLable.SetWndText(Text(TXT_SHOW_CHANGES));
  mLinkMajorUpgrade.SetWndText(Text(TXT_UPGRADE_MORE_INFO));
  CWnd(lblMajorUpgradeText).SetWndText(Text(TXT_UPGRADE_ALSO_AVAILABLE));
  CWnd(lblImportantHint).SetWndText(Text(TXT_IMPORTANT_HINT));
  mLinkMajorUpgradePopup.SetWndText(Text(TXT_UPGRADE_MORE_INFO));
  CWnd(radInstallNowMajorUpgradePopup).SetWndText(Text(TXT_INSTALL_AND_REPLACE));
  CWnd(radRemindMeLaterMajorUpgradePopup).SetWndText(Text(TXT_REMIND_LATER));
  CWnd(radDontShowAgainMajorUpgradePopup).SetWndText(Text(TXT_DONT_SHOW_NOTICE_AGAIN));
  CWnd(CONTINUE_BUTTON).SetWndText(Text(TXT_CONTINUE));

  // A WindowRec that does not hold two integers keeps the centred position.
  int x = 0, y = 0;
  if (!mCmdLineInfo->mWindowRec.empty() && ReadWindowRec(mCmdLineInfo->mWindowRec, x, y))
    SetWindowPos(ZOrder::Unchanged, x, y, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpShowWindow | kSwpNoRedraw);
  else
    SetWindowPos(ZOrder::Unchanged, 0, 0, 0, 0,
                 kSwpNoMove | kSwpNoSize | kSwpNoZOrder | kSwpShowWindow | kSwpNoRedraw);

  // Comes after the positioning above, whose show flag OnWindowPosChanging strips as long as this
  // value is 0, and before the first state is entered. Either silent option keeps the window
  // hidden.
  gDialogMayShow = !mCmdLineInfo->mUpdateCheckSilent && !mCmdLineInfo->mUpdateSilent ? 1 : 0;
  SetDialogState(CHECK_SERVER);
  // An empty handle means that there is nothing to poll; the timer is set only once a thread has
  // started.
  mWorkThread = ThreadHandle();
  if (StartThread(mUpdater, CheckThreadMain, mWorkThread))
    mTimerId = SetTimer(POLL_TIMER_ID, 1000);
  else
    LogError(u"Can\u00b4t create update thread");
  return true;
}

// The three links are static controls subclassed as CHyperLink.
void Dialog::DoDataExchange() {
  mLinkLable.SubclassDlgItem();
  mLinkMajorUpgrade.SubclassDlgItem();
  mLinkMajorUpgradePopup.SubclassDlgItem();
}

// Stripping the flag here lets callers pass kSwpShowWindow without asking whether the run may show
// its window.
void Dialog::OnWindowPosChanging(WindowPos& pos) {
  if (gDialogMayShow == 0) pos.flags &= ~kSwpShowWindow;
}

// As in MFC, true marks the message as handled, so the Escape key goes no further.
bool Dialog::PreTranslateMessage(const Msg& msg) { return msg.wParam == kVkEscape; }

void Dialog::OnCommand(int controlId) {
  switch (controlId) {
    case UPDATE_NOW_BUTTON:
      OnBtnClickedNowButton();
      break;
    case CLOSE_BUTTON:
      OnBnClickedCloseButton();
      break;
    case CONTINUE_BUTTON:
      OnContinue();
      break;
    case CHK_DONT_SHOW_AGAIN:
      OnDontShowAgain();
      break;
    case radInstallNowMajorUpgradePopup:
    case radRemindMeLaterMajorUpgradePopup:
    case radDontShowAgainMajorUpgradePopup:
      OnUpgradeChoice();
      break;
    default:
      break;  // Return and Escape end nothing: every end code comes from the run's own logic
  }
}

// The id is not examined, because the check and the worker step both poll with POLL_TIMER_ID.
void Dialog::OnTimer(std::uintptr_t) { NoticeWorkThreadEnd(); }

void Dialog::WakeForThreadEnd() {
  // Hands the work to the UI thread, which owns the timer, the thread handle and the dialog's
  // state.
  PostWork([this] { NoticeWorkThreadEnd(); });
}

// The timer's tick and the thread's own wake both come here; whichever comes first after the end
// stops the timer and runs the outcome logic, the other finds no thread.
void Dialog::NoticeWorkThreadEnd() {
  if (!mWorkThread.IsThread()) return;
  // A wake is posted by the thread while it is still finishing, so it can arrive too early.
  // Nothing happens then, and the next timer tick notices the end.
  if (!mWorkThread.HasEnded()) return;
  // The timer and the handle are cleared before the outcome logic, because that logic may start
  // the worker thread and set both anew. Clearing them afterwards would leave the new thread
  // unwatched.
  KillTimer(mTimerId);
  mWorkThread = ThreadHandle();
  RunOutcomeLogic();
}

// Polls every 100 ms, where the check thread is polled once a second. The caller sets the dialog
// state first, as that state decides how the thread's end is judged.
void Dialog::StartWorkerThread(const char16_t* failureLine) {
  if (StartThread(mUpdater, WorkerThreadMain, mWorkThread))
    mTimerId = SetTimer(POLL_TIMER_ID, 100);
  else
    LogError(failureLine);
}

// Moves the run on according to the state the dialog is in, not to the thread that ended.
// OnContinue also calls it with no thread involved, after the user or UpgradeLogic has answered
// the upgrade offer.
void Dialog::RunOutcomeLogic() {
  const bool silent = mCmdLineInfo->mUpdateSilent;
  const std::int32_t result = mUpdateResult;
  switch (mDialogState) {
    case CHECK_SERVER:
      CheckOutcome();
      break;
    case PREPARE_UPDATE_CHECK:
      SetDialogState(PLEASE_CONTACT_SUPPORT);
      LogInfo(u"Dialog::OnTimer: PLEASE_CONTACT_SUPPORT");
      if (silent) EndDialog(END_RUN_ABORTED);
      break;
    // Reached from OnContinue when the upgrade is not installed now. A newer build of the
    // installed version is then still offered; with an upgrade alone, the run goes on as if there
    // were no update.
    case MAJOR_UPGRADE_OFFER:
      if (result == UPDATE_AND_UPGRADE_AVAILABLE) UpdateAvailableLogic();
      if (result == UPGRADE_AVAILABLE) NoUpdateLogic();
      break;
    case UPDATE_IN_PROGRESS:
      // WORKER_FAILED is the one result expected when the worker thread ends in this state.
      if (result != WORKER_FAILED) {
        EnterUnexpected(u"Dialog::OnTimer::case UPDATE_IN_PROGRESS Wrong mUpdateResult! (%d)", result,
                        END_UPDATE_FAILED);
        break;
      }
      SetDialogState(UPDATE_FAILED);
      StartStatusReport(REPORT_WORKER_FAILED, mUpdateId);
      if (silent) EndDialog(END_UPDATE_FAILED);
      break;
    case PLEASE_CONTACT_SUPPORT:
      StartStatusReport(REPORT_UPGRADE_STUB_STARTED, mUpdateId);
      // OnContinue assigned mDialogState directly, so the state is entered through SetDialogState
      // only here.
      SetDialogState(PLEASE_CONTACT_SUPPORT);
      LogInfo(u"Dialog::OnTimer: PLEASE_CONTACT_SUPPORT");
      if (silent) EndDialog(END_RUN_ABORTED);
      break;
    default:
      // The state is passed by value, so the log shows the one found here although EnterUnexpected
      // then enters another.
      EnterUnexpected(u"Dialog::OnTimer: Wrong mDialogState! (%d)", mDialogState, END_RUN_ABORTED);
      break;
  }
  // Comes last because it judges the state that the switch has left behind. It does nothing when a
  // branch has already asked for the end.
  EndUnreachableFinalLook();
}

void Dialog::CheckOutcome() {
  const std::int32_t result = mUpdateResult;
  for (const CheckFailure& failure : kCheckFailures) {
    if (failure.result == result) {
      EnterCheckFailure(failure);
      return;
    }
  }
  switch (result) {
    case CHECK_NOT_DUE:
      EndDialog(END_NOTHING_TO_INSTALL);
      break;
    case NO_UPDATE:
      NoUpdateLogic();
      break;
    case UPDATE_AVAILABLE:
      UpdateAvailableLogic();
      break;
    // Both results go to the upgrade offer first; UpgradeLogic and the offer's follow-up tell them
    // apart by mUpdateResult.
    case UPDATE_AND_UPGRADE_AVAILABLE:
    case UPGRADE_AVAILABLE:
      UpgradeLogic();
      break;
    case NEW_WORKER_AVAILABLE:
    case USE_OLD_WORKER:
      // The state must be set before the call, because the button's handler chooses by state: here
      // it starts the worker thread without a click.
      SetDialogState(PREPARE_UPDATE_CHECK);
      OnBtnClickedNowButton();
      break;
    default:
      EnterUnexpected(u"Dialog::OnTimer::CHECK_SERVER: Wrong mUpdateResult! (%d)", result, END_RUN_ABORTED);
      break;
  }
}

void Dialog::EnterCheckFailure(const CheckFailure& failure) {
  SetDialogState(failure.notice);
  StartStatusReport(failure.report, failure.reportsUpdateId ? mUpdateId.load() : 0);
  // Either silent option ends the run here, while EnterUnexpected ends it only for mUpdateSilent.
  if (mCmdLineInfo->mUpdateCheckSilent || mCmdLineInfo->mUpdateSilent) EndDialog(END_RUN_ABORTED);
}

// A result or a state the run does not expect: the contact-support notice, logged and reported; a
// silent run ends with `silentEnd`.
void Dialog::EnterUnexpected(const char16_t* line, std::int32_t value, DialogEndCode silentEnd) {
  SetDialogState(PLEASE_CONTACT_SUPPORT);
  LogError(line, value);
  StartStatusReport(REPORT_UNEXPECTED, mUpdateId);
  if (mCmdLineInfo->mUpdateSilent) EndDialog(silentEnd);
}

void Dialog::NoUpdateLogic() {
  // Tested before the silent options, so a restarted run is confirmed even when hidden:
  // EndUnreachableFinalLook then turns UPDATE_SUCCESSFUL into end code 8 instead of 0.
  if (mCmdLineInfo->mRestartAfterSelfUpdate) {
    SetDialogState(UPDATE_SUCCESSFUL);
    return;
  }
  if (mCmdLineInfo->mUpdateCheckSilent || mCmdLineInfo->mHideUpdateCheckResult ||
      mCmdLineInfo->mUpdateSilent) {
    EndDialog(END_NOTHING_TO_INSTALL);
    return;
  }
  // After a postponed upgrade mUpdateResult is still UPGRADE_AVAILABLE, so Close gives
  // END_UPGRADE_AVAILABLE in this look, otherwise END_NOTHING_TO_INSTALL.
  SetDialogState(NO_UPDATE_NEEDED);
}

void Dialog::UpdateAvailableLogic() {
  const ProgramInfo& info = GetProgramInfo();
  // A stored "do not notify again" counts only for a silent check without ForceUpdate; other runs
  // offer the version all the same.
  if (!mCmdLineInfo->mForceUpdate && mCmdLineInfo->mUpdateCheckSilent) {
    // Compared for equality with the version that the Close button stored, so a different maximum
    // version is offered again.
    if (GetIgnoreProductVersionUpdate(info) == mUpdater->mMaxUpdateableVersion) {
      LogInfo(u"ignore Version %s", mUpdater->mMaxUpdateableVersion);
      EndDialog(END_NOTHING_TO_INSTALL);
      return;
    }
    if (gDialogMayShow == 0 && mCmdLineInfo->mQuickCheck) {
      EndDialog(END_UPDATE_AVAILABLE);
      return;
    }
  }
  // Tested before the automatic start below, so with mUpdateSilent also set the run reports the
  // update and does not install it.
  if (mCmdLineInfo->mHideUpdateCheckResult) {
    EndDialog(END_UPDATE_AVAILABLE);
    return;
  }
  SetDialogState(UPDATE_OFFER);
  // These runs start the update without a click. UPDATE_OFFER has to be entered first, since the
  // handler starts the update only from that state.
  if (mCmdLineInfo->mUpdateSilent || mCmdLineInfo->mRestartAfterSelfUpdate ||
      mCmdLineInfo->mIsUpdateFromVersionV1)
    OnBtnClickedNowButton();
}

void Dialog::UpgradeLogic() {
  const ProgramInfo& info = GetProgramInfo();
  const std::int32_t ignoredMajor = GetIgnoreProductMajorVersionUpgrade(info);
  if (mCmdLineInfo->mQuickCheck && mCmdLineInfo->mUpdateCheckSilent) {
    // Each bit is left out when the user chose to ignore that version. With both available and
    // neither ignored the code is 4 | 2 = 6; with the major version ignored it is 2, and with both
    // ignored 0.
    int bits = END_NOTHING_TO_INSTALL;
    if (ignoredMajor != mUpdater->mMajorUpgradeVersion) bits |= END_UPGRADE_AVAILABLE;
    if (mUpdateResult == UPDATE_AND_UPGRADE_AVAILABLE &&
        GetIgnoreProductVersionUpdate(info) != mUpdater->mMaxUpdateableVersion)
      bits |= END_UPDATE_AVAILABLE;
    EndDialog(bits);
    return;
  }
  SetDialogState(MAJOR_UPGRADE_OFFER);
  // True when the offer is answered on the user's behalf, always with "remind me later". That
  // choice stores nothing, so it does not make a later run ignore the upgrade.
  bool answer = mCmdLineInfo->mHideUpdateCheckResult || mCmdLineInfo->mUpdateSilent;
  if (!answer && ignoredMajor == mUpdater->mMajorUpgradeVersion) {
    LogInfo(u"ignore Upgrade %d", mUpdater->mMajorUpgradeVersion);
    answer = true;
  } else if (!answer && mCmdLineInfo->mIsUpdateFromVersionV1) {
    LogInfo(u"mIsUpdateFromVersionV1 == TRUE");
    answer = true;
  }
  if (!answer) return;  // the offer waits for the user
  CButton(radRemindMeLaterMajorUpgradePopup).SetCheck(1);
  OnContinue();
}

// Serves real clicks and also calls from CheckOutcome and UpdateAvailableLogic, so its effect
// depends entirely on the state set beforehand.
void Dialog::OnBtnClickedNowButton() {
  switch (mDialogState) {
    case CHECK_SERVER:
    case UPDATE_IN_PROGRESS:
      PostClose();
      break;
    case PREPARE_UPDATE_CHECK:
      StartWorkerThread(u"OnBtnClickedNowButton: Can\u00b4t create thread");
      break;
    case UPDATE_OFFER:
      if (mDontShowAgain) {
        EndDialog(END_NOTHING_TO_INSTALL);
        break;
      }
      StartStatusReport(REPORT_UPDATE_STARTED, mUpdateId);
      // Set before the thread starts, because RunOutcomeLogic has no branch for UPDATE_OFFER and
      // would treat the worker's end as unexpected.
      SetDialogState(UPDATE_IN_PROGRESS);
      StartWorkerThread(u"Dialog::OnBtnClickedNowButton: Can\u00b4t create thread");
      break;
    case NO_UPDATE_NEEDED:
      EndDialog(END_NOTHING_TO_INSTALL);
      break;
    case UPDATE_SUCCESSFUL:
      EndDialog(END_SELF_UPDATE_CONFIRMED);
      break;
    case UPDATE_FAILED:
      EndDialog(END_UPDATE_FAILED);
      break;
    case CONNECTION_FAILED:
    case SERVER_MAINTENANCE:
    case PLEASE_CONTACT_SUPPORT:
      EndDialog(END_RUN_ABORTED);
      break;
    default:
      SetDialogState(PLEASE_CONTACT_SUPPORT);
      LogError(u"Dialog::OnBtnClickedNowButton: Wrong mUpdateResult! (%d)", mUpdateResult.load());
      break;
  }
}

void Dialog::OnContinue() {
  if (CButton(radInstallNowMajorUpgradePopup).GetCheck()) {
    StartWorkerStub(*this);
    // Selects the branch of RunOutcomeLogic that reports REPORT_UPGRADE_STUB_STARTED.
    mDialogState = PLEASE_CONTACT_SUPPORT;
    RunOutcomeLogic();
    return;
  }
  // UpgradeLogic compares the stored number with the offered one, so another major version is
  // offered again.
  if (CButton(radDontShowAgainMajorUpgradePopup).GetCheck())
    SetIgnoreProductMajorVersionUpgrade(GetProgramInfo(), mUpdater->mMajorUpgradeVersion);
  // When UpgradeLogic made the call, RunOutcomeLogic is already on the stack. The state is
  // MAJOR_UPGRADE_OFFER by then, so the nested call takes that branch and does not enter
  // CheckOutcome again.
  RunOutcomeLogic();
}

}  // namespace freshen
