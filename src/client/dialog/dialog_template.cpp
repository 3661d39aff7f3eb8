/*
 * Builds the description of the dialog window in memory, in place of a resource, and hands it to
 * the Dialog constructor by value. Only the message and the three push buttons carry the visible
 * style; the other controls start hidden, and Dialog::SetDialogState shows those that a state
 * needs. Controls of different states may therefore share a place.
 */
#include "dialog/dialog_template.h"

#include "dialog/dialog_resources.h"

namespace freshen {

DialogTemplate FreshenDialogTemplate() {
  // Nothing here hides a control actively: it is hidden because the visible style is absent.
  constexpr unsigned kHidden = kStyleNoWrap;
  // A static control reports mouse clicks only with the notify style, and the links depend on
  // them.
  constexpr unsigned kLink = kStyleNoWrap | kStyleNotify;
  constexpr unsigned kButton = kStyleVisible | kStyleDefaultButton | kStyleTabStop;
  DialogTemplate dialog;
  dialog.id = IDD_FRESHEN_DIALOG;
  dialog.caption = u"Tessik Freshen";  // replaced during initialisation
  dialog.cx = 360;
  dialog.cy = 184;
  dialog.fontPoints = 8;
  dialog.visible = true;
  dialog.centred = true;
  // After the text come left, top, width and height in dialog units. The wide controls end at the
  // same right edge: 10 + 346, 104 + 252 and 308 + 48 are all 356.
  dialog.controls = {
      // Breaks its lines between words too: one message is a single line wider than the box.
      {LBL_MESSAGE_TEXT, ControlKind::Static, u"", 10, 55, 346, 25, kStyleVisible | kStyleTransparent},
      {PRG_PROGRESS, ControlKind::ProgressBar, u"", 10, 82, 346, 14, kStyleSmooth | kStyleBorder},
      {LBL_DOWNLOAD_PROGRESS, ControlKind::Static, u"", 104, 96, 252, 8, kStyleRightAligned},
      {linkLable, ControlKind::Static, u"", 104, 95, 28, 8, kLink | kStyleTabStop},
      {LBL_SERVER_VERSION_TEXT, ControlKind::Static, u"", 10, 84, 86, 9, 0},
      {LBL_SERVER_VERSION, ControlKind::Static, u"", 104, 84, 240, 9, 0},
      {linkMajorUpgrade, ControlKind::Static, u"", 104, 148, 233, 8, kLink},
      {grpMajorUpgrade, ControlKind::GroupBox, u"", 4, 116, 352, 46, 0},
      {lblImportantHint, ControlKind::Static, u"", 10, 128, 86, 8, 0},
      {lblMajorUpgradeText, ControlKind::Static, u"", 104, 128, 235, 20, kHidden},
      {linkMajorUpgradePopup, ControlKind::Static, u"", 104, 92, 233, 8, kLink},
      {radInstallNowMajorUpgradePopup, ControlKind::RadioButton, u"", 104, 112, 202, 14, kStyleTabStop},
      {radRemindMeLaterMajorUpgradePopup, ControlKind::RadioButton, u"", 104, 125, 202, 14, kStyleTabStop},
      {radDontShowAgainMajorUpgradePopup, ControlKind::RadioButton, u"", 104, 138, 202, 14, kStyleTabStop},
      {CHK_DONT_SHOW_AGAIN, ControlKind::CheckBox, u"", 10, 168, 175, 12, kStyleTabStop},
      {UPDATE_NOW_BUTTON, ControlKind::PushButton, u"", 255, 166, 48, 14, kButton | kStyleDisabled},
      {CONTINUE_BUTTON, ControlKind::PushButton, u"", 308, 166, 48, 14, kButton | kStyleDisabled},
      {CLOSE_BUTTON, ControlKind::PushButton, u"", 308, 166, 48, 14, kButton},
  };
  return dialog;
}

}  // namespace freshen
