// The dialog's looks: what entering each state does to the window.
#include <algorithm>

#include "dialog/banner.h"
#include "dialog/dialog.h"
#include "dialog/dialog_template.h"
#include "info/command_line.h"
#include "info/program_record.h"
#include "log/log.h"
#include "platform/visible_marker.h"
#include "protocol/updater.h"
#include "text/format.h"
#include "text/text_catalogue.h"
#include "transfer/paths.h"

namespace freshen {
namespace {

// In text given to a static control, a single "&" marks an access key and is not drawn, while "&&"
// draws one "&"; "R&D" therefore goes in as "R&&D".
std::u16string DoubleAmpersands(std::u16string_view text) {
  std::u16string doubled;
  for (char16_t c : text) {
    doubled += c;
    if (c == u'&') doubled += u'&';
  }
  return doubled;
}

// Makes the header's second line from the three parts that SplitVersion fills: for the new version
// after a successful update, for the running program's own version after a failed one.
std::u16string VersionLine(std::u16string_view version) {
  std::u16string major, minor, build;
  SplitVersion(version, major, minor, build);
  return Format(u"Version %s.%s Build %s", major, minor, build);
}

}  // namespace

// A notice: one message and Close, waiting for the user. The error notice also takes the upgrade offer
// away and shows each "&" of its message as it is.
struct Dialog::NoticeLook {
  // The key that SetDialogState compares; kWrongStateLook is passed on directly, so its value here
  // is not looked at.
  DialogState state;
  const char16_t* logLine;  // logged at level 2 on entering; null for none
  TextId message;
  bool errorNotice;
};

namespace {

// SetDialogState searches these rows before its switch, so a state listed here never reaches a
// case there. A new plain notice needs only a row.
constexpr Dialog::NoticeLook kNoticeLooks[] = {
    {CLIENT_CANNOT_BUILD_REQUEST, u"Dialog::SetDialogState: CLIENT_CANNOT_BUILD_REQUEST", TXT_GENERAL_ERROR,
     true},
    {CONNECTION_FAILED, nullptr, TXT_CONNECTION_FAILED, false},
    {SERVER_MAINTENANCE, nullptr, TXT_SERVER_MAINTENANCE, false},
    {SERVER_ERROR_OCCURRED, u"Dialog::SetDialogState: SERVER_ERROR_OCCURRED", TXT_GENERAL_ERROR, true},
    {PLEASE_CONTACT_SUPPORT, u"Dialog::SetDialogState: PLEASE_CONTACT_SUPPORT", TXT_GENERAL_ERROR, true},
};

// What a value that is no state of its own shows, after it was logged.
constexpr Dialog::NoticeLook kWrongStateLook{NOT_STARTED, nullptr, TXT_GENERAL_ERROR, true};

}  // namespace

// WithDialog holds this shared and the destructor takes it exclusively. The mutex is allocated
// once and not deleted, so a thread still running while the process exits can lock it.
std::shared_mutex& DialogAccessLock() {
  static auto* const lock = new std::shared_mutex();
  return *lock;
}

Dialog::Dialog() : CDialog(FreshenDialogTemplate()) {
  gDialogMayShow = 0;  // a new dialog starts hidden until initialisation decides
  gDialog = this;
}

// The order matters: with the pointer cleared first, later WithDialog callers find null and turn
// back, and the exclusive lock then waits for those already inside. Members are destroyed only
// after this body.
Dialog::~Dialog() {
  gDialog = nullptr;
  std::unique_lock wait(DialogAccessLock());  // no other thread is inside the dialog from here on
}

// An id other than the two upgrade links, even an unknown one, gets mLinkLable.
const CHyperLink& Dialog::Link(int id) const {
  if (id == linkMajorUpgrade) return mLinkMajorUpgrade;
  if (id == linkMajorUpgradePopup) return mLinkMajorUpgradePopup;
  return mLinkLable;
}

std::u16string Dialog::Text(std::int32_t id) const { return GetText(GetProgramInfo().Language, id); }

// Continue and Close lie on the same rectangle of the template, so exactly one of them is shown at
// a time.
void Dialog::ShowUpgradeOffer(bool show) {
  const int command = show ? kSwShow : kSwHide;
  for (int id : {linkMajorUpgradePopup, radInstallNowMajorUpgradePopup, radRemindMeLaterMajorUpgradePopup,
                 radDontShowAgainMajorUpgradePopup, CONTINUE_BUTTON})
    CWnd(id).ShowWindow(command);
  // Continue is disabled even when the offer appears; showing it does not make it usable.
  CWnd(CONTINUE_BUTTON).EnableWindow(false);
  CWnd(CLOSE_BUTTON).ShowWindow(show ? kSwHide : kSwShow);
  // The version lines go away with the offer, so a state that wants them without it must show them
  // after this call, as UPDATE_OFFER does.
  CWnd(LBL_SERVER_VERSION).ShowWindow(command);
  CWnd(LBL_SERVER_VERSION_TEXT).ShowWindow(command);
  CurrentWindowBackend().SetFocus(radInstallNowMajorUpgradePopup);
}

// The smaller hint at a major upgrade, shown below an ordinary result when the service gave an
// upgrade address; it is separate from the offer with its radio buttons.
void Dialog::ShowUpgradeNote(bool show) {
  for (int id : {grpMajorUpgrade, lblImportantHint, lblMajorUpgradeText, linkMajorUpgrade})
    CWnd(id).ShowWindow(show ? kSwShow : kSwHide);
}

// Brings up a dialog that started hidden. Once gDialogMayShow is nonzero further calls do nothing,
// and either of the two command line options keeps the window hidden.
void Dialog::RevealDialog() {
  if (gDialogMayShow != 0 || mCmdLineInfo->mHideUpdateCheckResult || mCmdLineInfo->mUpdateSilent) return;
  const std::u16string name = Format(u"%s is visible", GetProgramInfo().ProgramNameEscaped);
  // The marker's outcome is only logged, or passed over on failure; the window appears in each
  // case.
  switch (platform::CreateVisibleMarker(name)) {
    case platform::MarkerResult::AlreadyExists:
      LogError(u"SetEvent \"%s\" failed because event already exist!", name);
      break;
    case platform::MarkerResult::Created:
      LogInfo(u"SetEvent \"%s\" succeeded!", name);
      break;
    case platform::MarkerResult::Failed:
      break;
  }
  gDialogMayShow = 1;
  ShowWindow(kSwShowNormal);
  // Raises the window only: the flags make the four zeros for position and size count for nothing.
  SetWindowPos(ZOrder::Top, 0, 0, 0, 0, kSwpNoMove | kSwpNoSize | kSwpNoRedraw);
  // CHECK_SERVER loads the banner only for a dialog already on view, so one revealed later gets it
  // here.
  LoadBanner(mHeader);
}

// Allows both ways of closing, the button and the window's own close request. The notices and the
// two final update states end with it.
void Dialog::FinishDialogState() {
  CWnd(CLOSE_BUTTON).EnableWindow(true);
  CurrentWindowBackend().EnableCloseRequest(true);
}

void Dialog::EnterNotice(const NoticeLook& look) {
  if (look.logLine) LogError(look.logLine);
  if (look.errorNotice) ShowUpgradeOffer(false);
  CWnd(CLOSE_BUTTON).SetWndText(Text(TXT_CLOSE));
  const std::u16string message = Text(look.message);
  // Only error notices are doubled; in the other messages an "&" keeps its access key meaning.
  CWnd(LBL_MESSAGE_TEXT).SetWndText(look.errorNotice ? DoubleAmpersands(message) : message);
  FinishDialogState();
}

// Records the state, even one it does not know, then applies a notice row or a case. A case
// touches only some controls and the rest keep the look of the previous state, so the order in
// which states are entered shows in the window.
void Dialog::SetDialogState(std::int32_t state) {
  mDialogState = state;
  for (const NoticeLook& look : kNoticeLooks) {
    if (look.state == state) {
      EnterNotice(look);
      return;
    }
  }
  const ProgramInfo& info = GetProgramInfo();
  CWnd message(LBL_MESSAGE_TEXT);
  CWnd close(CLOSE_BUTTON);
  CWnd install(UPDATE_NOW_BUTTON);
  CWnd version(LBL_SERVER_VERSION);
  CWnd versionLabel(LBL_SERVER_VERSION_TEXT);
  switch (state) {
    case CHECK_SERVER:
      if (gDialogMayShow == 1) LoadBanner(mHeader);
      if (info.IsStubExe) {
        install.ShowWindow(kSwHide);
        close.SetWndText(Text(TXT_ABORT));
      }
      mLinkLable.ShowWindow(kSwHide);
      ShowUpgradeNote(false);
      ShowUpgradeOffer(false);
      CWnd(PRG_PROGRESS).ShowWindow(kSwHide);
      break;
    case PREPARE_UPDATE_CHECK:
      message.SetWndText(Text(TXT_PREPARE_UPDATE_CHECK));
      close.SetWndText(Text(TXT_ABORT));
      break;
    case MAJOR_UPGRADE_OFFER:
      ShowUpgradeOffer(true);
      mLinkMajorUpgradePopup.SetURL(mUpdater->mUpgradeInfoUrl);
      // Doubling runs on the finished text, so an "&" in the product title is covered too.
      version.SetWndText(DoubleAmpersands(
          Format(Text(TXT_PRODUCT_MAJOR_VERSION), info.ProgramTitle, mUpdater->mMajorUpgradeVersion)));
      message.SetWndText(Text(TXT_UPGRADE_AVAILABLE));
      install.ShowWindow(kSwHide);
      // Revealed last, so that the window comes up with its texts and controls already in place.
      RevealDialog();
      break;
    case UPDATE_OFFER:
      // Must come before the version lines are shown below, since it hides them.
      ShowUpgradeOffer(false);
      message.ShowWindow(kSwShow);
      install.SetWndText(Text(TXT_INSTALL));
      message.SetWndText(Text(TXT_UPDATE_AVAILABLE));
      version.SetWndText(mUpdater->mMaxUpdateableVersion);
      version.ShowWindow(kSwShow);
      versionLabel.ShowWindow(kSwShow);
      // The check box is offered only when the check was started silently.
      if (mCmdLineInfo->mUpdateCheckSilent) CWnd(CHK_DONT_SHOW_AGAIN).ShowWindow(kSwShow);
      install.ShowWindow(kSwShow);
      install.EnableWindow(true);
      // Without an address the link is left as it is; CHECK_SERVER has hidden it.
      if (!mUpdater->mChangesUrl.empty()) {
        mLinkLable.ShowWindow(kSwShow);
        mLinkLable.SetURL(mUpdater->mChangesUrl);
      }
      if (!mUpdater->mUpgradeInfoUrl.empty()) {
        ShowUpgradeNote(true);
        mLinkMajorUpgrade.SetURL(mUpdater->mUpgradeInfoUrl);
      }
      RevealDialog();
      break;
    case NO_UPDATE_NEEDED:
      // There is no RevealDialog in this case: a dialog that is still hidden stays hidden when
      // there is nothing to install.
      ShowUpgradeOffer(false);
      message.ShowWindow(kSwShow);
      message.SetWndText(Text(TXT_NO_UPDATE_NEEDED));
      version.SetWndText(info.ProgramVersion);
      close.SetWndText(Text(TXT_CLOSE));
      if (!mUpdater->mUpgradeInfoUrl.empty()) {
        ShowUpgradeNote(true);
        mLinkMajorUpgrade.SetURL(mUpdater->mUpgradeInfoUrl);
      }
      install.ShowWindow(kSwHide);
      break;
    case UPDATE_IN_PROGRESS:
      CWnd(PRG_PROGRESS).ShowWindow(kSwShow);
      // The progress bar covers the version lines' place: it spans 82 to 96 from the top, they
      // span 84 to 93.
      version.ShowWindow(kSwHide);
      versionLabel.ShowWindow(kSwHide);
      message.SetWndText(Text(TXT_UPDATE_IN_PROGRESS));
      close.SetWndText(Text(TXT_ABORT));
      install.ShowWindow(kSwHide);
      CWnd(CHK_DONT_SHOW_AGAIN).ShowWindow(kSwHide);
      mLinkLable.ShowWindow(kSwHide);
      break;
    case UPDATE_SUCCESSFUL:
      LogInfo(u"Update successful!");
      // Fills the bar whatever the last report said; with an unknown total it would still stand at
      // 0.
      CProgressCtrl(PRG_PROGRESS).SetPos(100);
      close.SetWndText(Text(TXT_CLOSE));
      message.SetWndText(Text(TXT_UPDATE_SUCCEEDED));
      mHeader.SetHeaderSecondLine(VersionLine(mUpdater->mNewVersion));
      version.SetWndText(mUpdater->mNewVersion);
      FinishDialogState();
      break;
    case UPDATE_FAILED:
      LogError(u"Update failed!");
      close.SetWndText(Text(TXT_CLOSE));
      message.SetWndText(Text(TXT_UPDATE_FAILED));
      mHeader.SetHeaderSecondLine(VersionLine(info.ProgramVersion));
      FinishDialogState();
      break;
    default:
      // mDialogState keeps the wrong value; only the window falls back to the general error.
      LogError(u"Dialog::SetDialogState: Wrong mDialogState! (%d)", state);
      EnterNotice(kWrongStateLook);
      break;
  }
}

// Reached from the worker thread through WithDialog, which keeps the dialog alive for the call.
void Dialog::ProgressDisplay(std::uint64_t received, std::uint64_t total) {
  // A total of 0 means unknown and leaves the earlier total in place.
  if (total > 0) mDownloadTotal = static_cast<std::int64_t>(total);
  const std::int64_t bytes = static_cast<std::int64_t>(received) + mDownloadOffset.load();
  const std::int64_t whole = mDownloadTotal.load();
  // With 300 received, an offset of 200 and a total of 1000 this gives 500 * 100 / 1000 = 50; 1200
  // of 1000 would give 120 and is capped at 100. Without a positive total it is 0, which also
  // avoids dividing by zero.
  const int percent =
      bytes > 0 && whole > 0 ? static_cast<int>(std::min<std::int64_t>(bytes * 100 / whole, 100)) : 0;
  CProgressCtrl(PRG_PROGRESS).SetPos(percent);
  // The size is formatted from 32 bits, so 5000000000 bytes appear as 4294967295; the percentage
  // above uses the full values.
  auto size = [](std::int64_t value) {
    return FormatSize(static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, UINT32_MAX)));
  };
  CWnd(LBL_DOWNLOAD_PROGRESS).SetWndText(Format(Text(TXT_DOWNLOAD_PROGRESS), size(bytes), size(whole)));
}

}  // namespace freshen
