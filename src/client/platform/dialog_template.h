// A dialog's layout as data: size and controls in dialog units of its font, with their styles.
#pragma once

#include <string>
#include <vector>

namespace freshen {

enum class ControlKind { Static, PushButton, RadioButton, CheckBox, ProgressBar, GroupBox };

// Style bits of a control.
inline constexpr unsigned kStyleVisible = 0x0001;
inline constexpr unsigned kStyleDisabled = 0x0002;
inline constexpr unsigned kStyleRightAligned = 0x0004;  // static text
inline constexpr unsigned kStyleNoWrap = 0x0008;        // static text: lines break only at "\n"
inline constexpr unsigned kStyleTransparent = 0x0010;
inline constexpr unsigned kStyleDefaultButton = 0x0020;
inline constexpr unsigned kStyleTabStop = 0x0040;
inline constexpr unsigned kStyleBorder = 0x0080;  // progress bar
inline constexpr unsigned kStyleSmooth = 0x0100;  // progress bar
inline constexpr unsigned kStyleNotify = 0x0200;  // static text that reports clicks (links)

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::u16string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  unsigned style = kStyleVisible;
};

struct DialogTemplate {
  int id = 0;
  std::u16string caption;
  int cx = 0, cy = 0;  // dialog units
  int fontPoints = 8;
  bool visible = true;  // shown by the framework after initialisation
  bool centred = true;
  bool closeEnabled = true;  // the window's close button, until the dialog changes it
  std::vector<ControlTemplate> controls;
};

}  // namespace freshen
