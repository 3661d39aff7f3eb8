// The user's ways out of the dialog and the choices it stores: Close, the close request, the check
// box and the radio buttons of the upgrade offer.
#include <chrono>
#include <optional>

#include "dialog/dialog.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "info/registry_settings.h"
#include "log/log.h"
#include "protocol/status_report.h"
#include "protocol/updater.h"
#include "text/text_catalogue.h"

namespace freshen {
namespace {

// Lets a report that ends the run leave before the process ends: at most one second.
void LetReportLeave() { WaitForStatusReports(std::chrono::seconds(1)); }

// The end code the Close button gives in a final look; none for the other states.
std::optional<DialogEndCode> CloseCodeOfFinalLook(std::int32_t state, std::int32_t updateResult) {
  switch (state) {
    case NO_UPDATE_NEEDED:
      return updateResult == UPGRADE_AVAILABLE ? END_UPGRADE_AVAILABLE : END_NOTHING_TO_INSTALL;
    case UPDATE_SUCCESSFUL:
      return END_SELF_UPDATE_CONFIRMED;
    case UPDATE_FAILED:
      return END_UPDATE_FAILED;
    case CLIENT_CANNOT_BUILD_REQUEST:
    case CONNECTION_FAILED:
    case SERVER_MAINTENANCE:
    case SERVER_ERROR_OCCURRED:
    case PLEASE_CONTACT_SUPPORT:
      return END_RUN_ABORTED;
    default:
      return std::nullopt;
  }
}

}  // namespace

void Dialog::OnBnClickedCloseButton() {
  if (const auto finalCode = CloseCodeOfFinalLook(mDialogState, mUpdateResult)) {
    EndDialog(*finalCode);
    return;
  }
  switch (mDialogState) {
    case CHECK_SERVER:
    case UPDATE_IN_PROGRESS:
      PostClose();
      break;
    case MAJOR_UPGRADE_OFFER:
      EndDialog(END_UPGRADE_AVAILABLE);
      break;
    case UPDATE_OFFER:
      if (mDontShowAgain) {
        SetIgnoreProductVersionUpdate(GetProgramInfo(), mUpdater->mMaxUpdateableVersion);
        StartStatusReport(REPORT_UPDATE_IGNORED, mUpdateId);
        LetReportLeave();
      } else {
        SetIgnoreProductVersionUpdate(GetProgramInfo(), u"");
      }
      PostClose();
      break;
    default:
      LogError(u"Dialog::OnBnClickedCloseButton: Wrong mDialogState! (%d)", mDialogState);
      break;
  }
}

void Dialog::OnClose() {
  const std::int32_t state = mDialogState;
  if (state == NOT_STARTED || state == CHECK_SERVER || state == PREPARE_UPDATE_CHECK ||
      state == UPDATE_OFFER || state == UPDATE_IN_PROGRESS) {
    const bool stub = GetProgramInfo().IsStubExe != 0;
    const std::u16string question = Text(stub ? TXT_CANCEL_INSTALLATION_QUESTION : TXT_END_FRESHEN_QUESTION);
    const std::u16string caption = Text(stub ? TXT_CANCEL_INSTALLATION_TITLE : TXT_END_FRESHEN_TITLE);
    if (ShowMessageBox(this, question, caption, kMbYesNo) != kIdYes) return;
  }
  if (state == UPDATE_IN_PROGRESS) {
    LogInfo(u"User end Update!");
    StartStatusReport(REPORT_UPDATE_ENDED_BY_USER, mUpdateId);
    LetReportLeave();
  }
  // This end code is final: the framework's own close handling is not run after it.
  EndDialog(state == UPDATE_OFFER         ? END_UPDATE_AVAILABLE
            : state == UPDATE_IN_PROGRESS ? END_UPDATE_FAILED
                                          : END_RUN_ABORTED);
}

void Dialog::OnDontShowAgain() {
  if (mDontShowAgain) {
    CWnd(UPDATE_NOW_BUTTON).EnableWindow(true);
    CWnd(CLOSE_BUTTON).SetWndText(Text(TXT_NOT_NOW));
  } else {
    CWnd(UPDATE_NOW_BUTTON).EnableWindow(false);
    CWnd(CLOSE_BUTTON).SetWndText(Text(TXT_CLOSE));
  }
  mDontShowAgain = mDontShowAgain ? 0 : 1;
}

void Dialog::OnUpgradeChoice() {
  for (int id : {radInstallNowMajorUpgradePopup, radRemindMeLaterMajorUpgradePopup,
                 radDontShowAgainMajorUpgradePopup}) {
    if (CButton(id).GetCheck()) {
      CWnd(CONTINUE_BUTTON).EnableWindow(true);
      return;
    }
  }
}

// A look that waits for a button while nobody can see the window (it may not be shown, or there is
// no screen) would wait for ever: such a run ends by itself with the code that closing it gives.
void Dialog::EndUnreachableFinalLook() {
  if (EndRequested()) return;
  const bool screen = CurrentWindowBackend().CanShowWindows();
  if (gDialogMayShow != 0 && screen) return;
  std::optional<DialogEndCode> code = CloseCodeOfFinalLook(mDialogState, mUpdateResult);
  if (mDialogState == UPDATE_OFFER) code = END_UPDATE_AVAILABLE;
  if (mDialogState == MAJOR_UPGRADE_OFFER) code = END_UPGRADE_AVAILABLE;
  if (!code) return;
  const std::int32_t end = *code;
  if (screen)
    LogInfo(u"The window may not be shown: the run ends with %d", end);
  else
    LogWarning(u"No display to show the window on: the run ends with %d", end);
  EndDialog(end);
}

}  // namespace freshen
