// Resource and control identifiers of the dialog.
#pragma once

namespace freshen {

inline constexpr int IDD_FRESHEN_DIALOG = 103;
inline constexpr int IDR_MAINFRAME = 128;  // the icon
inline constexpr int IDB_DEFAULT_BANNER = 130;

// None of the control ids is 1 or 2, which Win32 dialogs send for Return and Escape, so those
// commands fall into the default branch of Dialog::OnCommand.
inline constexpr int LBL_MESSAGE_TEXT = 1004;
inline constexpr int PRG_PROGRESS = 1002;
inline constexpr int LBL_DOWNLOAD_PROGRESS = 1008;
inline constexpr int linkLable = 1015;
inline constexpr int LBL_SERVER_VERSION_TEXT = 1010;
inline constexpr int LBL_SERVER_VERSION = 1013;
inline constexpr int linkMajorUpgrade = 1016;
inline constexpr int grpMajorUpgrade = 1017;
inline constexpr int lblImportantHint = 1018;
inline constexpr int lblMajorUpgradeText = 1019;
inline constexpr int linkMajorUpgradePopup = 1026;
inline constexpr int radInstallNowMajorUpgradePopup = 1024;
inline constexpr int radRemindMeLaterMajorUpgradePopup = 1023;
inline constexpr int radDontShowAgainMajorUpgradePopup = 1022;
inline constexpr int CHK_DONT_SHOW_AGAIN = 1006;
// 128 and 130 also number the icon and the default banner; those are resources and these are
// controls, looked up separately.
inline constexpr int UPDATE_NOW_BUTTON = 128;
inline constexpr int CONTINUE_BUTTON = 130;
inline constexpr int CLOSE_BUTTON = 129;

}  // namespace freshen
