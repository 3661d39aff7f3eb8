// The dialog window: from the module's dialog resource when the template's id names one, else from an
// extended dialog template built in memory from the portable one, in the same font and units.
#include "win32/window_backend.h"  // <windows.h> first

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "win32/window_template.h"

namespace freshen {
namespace {

// An extended dialog template as the dialog manager reads it: WORD-aligned fields, items DWORD-aligned.
class TemplateWriter {
 public:
  void Word(std::uint16_t value) { Append(&value, sizeof value); }
  void Dword(std::uint32_t value) { Append(&value, sizeof value); }
  void Short(std::int16_t value) { Append(&value, sizeof value); }
  void Text(std::u16string_view text) {
    for (char16_t c : text) Word(c);
    Word(0);
  }
  void AlignDword() {
    while (mBytes.size() % 4) mBytes.push_back(0);
  }
  // Template coordinates are 16-bit dialog units.
  void Units(int value) { Short(static_cast<std::int16_t>(std::clamp(value, -32768, 32767))); }
  const std::vector<std::uint8_t>& Bytes() const { return mBytes; }

 private:
  void Append(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
  }
  std::vector<std::uint8_t> mBytes;
};

DWORD StyleOf(const ControlTemplate& control, bool startsGroup) {
  DWORD style = WS_CHILD;
  if (control.style & kStyleVisible) style |= WS_VISIBLE;
  if (control.style & kStyleDisabled) style |= WS_DISABLED;
  if (control.style & kStyleTabStop) style |= WS_TABSTOP;
  if (startsGroup) style |= WS_GROUP;
  switch (control.kind) {
    case ControlKind::Static:
      if (control.style & kStyleRightAligned)
        style |= SS_RIGHT;
      else if (control.style & kStyleNoWrap)
        style |= SS_LEFTNOWORDWRAP;
      if (control.style & kStyleNotify) style |= SS_NOTIFY;
      break;
    case ControlKind::PushButton:
      style |= (control.style & kStyleDefaultButton) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case ControlKind::RadioButton:
      style |= BS_AUTORADIOBUTTON;
      break;
    case ControlKind::CheckBox:
      style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::GroupBox:
      style |= BS_GROUPBOX;
      break;
    case ControlKind::ProgressBar:
      if (control.style & kStyleBorder) style |= WS_BORDER;
      if (control.style & kStyleSmooth) style |= PBS_SMOOTH;
      break;
  }
  return style;
}

}  // namespace

// The dialog template's words for the portable dialog: no menu, the default class, the caption, then
// the font; each control with its class as a predefined atom or a name.
std::vector<std::uint8_t> BuildDialogTemplate(const DialogTemplate& dialog) {
  TemplateWriter out;
  out.Word(1);       // version
  out.Word(0xFFFF);  // extended
  out.Dword(0);      // help id
  out.Dword(0);      // extended style
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  if (dialog.centred) style |= DS_CENTER;
  out.Dword(style);
  out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
  out.Units(0);
  out.Units(0);
  out.Units(dialog.cx);
  out.Units(dialog.cy);
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.Text(dialog.caption);
  out.Word(static_cast<std::uint16_t>(dialog.fontPoints));
  out.Word(FW_NORMAL);
  out.Word(0x0100);  // not italic; the default character set
  out.Text(u"MS Shell Dlg");
  bool previousRadio = false;
  for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
    const ControlTemplate& control = dialog.controls[i];
    const bool radio = control.kind == ControlKind::RadioButton;
    out.AlignDword();
    out.Dword(0);  // help id
    out.Dword((control.style & kStyleTransparent) ? WS_EX_TRANSPARENT : 0);
    // Each run of radio buttons is a group of its own, as is every other control.
    out.Dword(StyleOf(control, !(radio && previousRadio)));
    previousRadio = radio;
    out.Units(control.x);
    out.Units(control.y);
    out.Units(control.cx);
    out.Units(control.cy);
    out.Dword(static_cast<std::uint32_t>(control.id));
    if (control.kind == ControlKind::ProgressBar) {
      out.Text(u"msctls_progress32");
    } else {
      out.Word(0xFFFF);
      out.Word(control.kind == ControlKind::Static ? 0x0082 : 0x0080);  // static, button
    }
    out.Text(control.text);
    out.Word(0);  // no creation data
  }
  return out.Bytes();
}

HWND Win32Backend::CreateDialogWindow(const DialogTemplate& dialog) {
  HINSTANCE module = GetModuleHandleW(nullptr);
  const auto param = reinterpret_cast<LPARAM>(this);
  if (dialog.id != 0 && FindResourceW(module, MAKEINTRESOURCEW(dialog.id), RT_DIALOG))
    return CreateDialogParamW(module, MAKEINTRESOURCEW(dialog.id), nullptr, &Win32Backend::DialogProc, param);
  std::vector<std::uint8_t> bytes = BuildDialogTemplate(dialog);
  bytes.resize(bytes.size() + 4);  // DWORD-aligned storage for the dialog manager
  std::vector<DWORD> aligned((bytes.size() + 3) / 4);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  return CreateDialogIndirectParamW(module, reinterpret_cast<const DLGTEMPLATE*>(aligned.data()), nullptr,
                                    &Win32Backend::DialogProc, param);
}

}  // namespace freshen
