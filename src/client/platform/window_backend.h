// The window toolkit behind the application framework: GTK, Win32 or headless. The dialog's logic
// never knows which one runs. Window operations may come from any thread (the backend hands them to
// the UI thread); events arrive on the UI thread, the thread that runs RunModal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog_template.h"
#include "platform/paint.h"
#include "platform/window_types.h"

namespace freshen {

// What a running dialog is told, on the UI thread.
class DialogEvents {
 public:
  virtual ~DialogEvents() = default;
  virtual bool OnInitDialog() = 0;
  virtual void OnTimer(std::uintptr_t id) = 0;
  virtual void OnClose() = 0;                            // close request of the window
  virtual void OnCommand(int controlId) = 0;             // a button, check box or radio button was clicked
  virtual void OnWindowPosChanging(WindowPos& pos) = 0;  // before the dialog window moves or shows
  virtual bool PreTranslateMessage(const Msg& msg) = 0;  // true: handled, not dispatched
};

// What a subclassed control (a link) is told of its input, on the UI thread.
class ControlEvents {
 public:
  virtual ~ControlEvents() = default;
  virtual void OnMouseMove(bool inside) = 0;  // the pointer entered or left the control
  virtual void OnLButtonDown() = 0;
  virtual void OnLButtonUp() = 0;
  virtual bool OnKeyDown(std::uintptr_t key) = 0;  // true: handled, no default handling
  virtual void OnSetFocus() = 0;
  virtual void OnKillFocus() = 0;
};

// Control id 0 names the dialog window itself.
inline constexpr int kDialogWindow = 0;

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // False where no window can be shown (no display); runs then stay hidden.
  virtual bool CanShowWindows() const = 0;

  // Creates the dialog (hidden), calls OnInitDialog, shows it when the template says so, and runs
  // until EndModal. Returns the end code, or -1 when the dialog could not be created.
  virtual int RunModal(const DialogTemplate& dialog, DialogEvents& events) = 0;
  // Ends the running dialog; the last code given before the loop returns wins.
  virtual void EndModal(int code) = 0;
  // Runs work on the UI thread, in order.
  virtual void Post(std::function<void()> work) = 0;
  // Posts a close request, as the window's close button does.
  virtual void PostClose() = 0;

  virtual bool SetTimer(std::uintptr_t id, unsigned milliseconds) = 0;
  virtual bool KillTimer(std::uintptr_t id) = 0;

  virtual void SetText(int control, std::u16string_view text) = 0;
  virtual std::u16string GetText(int control) const = 0;
  virtual bool Show(int control, int command) = 0;  // returns whether it was visible before
  virtual bool IsVisible(int control) const = 0;
  virtual void Enable(int control, bool enable) = 0;
  virtual bool IsEnabled(int control) const = 0;
  // Window rectangles in screen pixels (controls: relative to the dialog's client area).
  virtual bool GetRect(int control, CRect& rect) const = 0;
  virtual bool SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) = 0;
  // Dialog units to pixels with the dialog font's base units.
  virtual CRect MapDialogRect(const CRect& units) const = 0;
  virtual void SetCheck(int control, int state) = 0;
  virtual int GetCheck(int control) const = 0;
  virtual void SetProgressRange(int control, int lower, int upper) = 0;
  virtual void SetProgressPos(int control, int position) = 0;
  virtual void SetBold(int control, bool bold) = 0;
  virtual void SetIcon(int iconResource) = 0;
  virtual void SetFocus(int control) = 0;
  // Whether the window's own close button (and the close item of its menu) sends close requests.
  virtual void EnableCloseRequest(bool enable) = 0;
  // The client area's size: left and top are 0.
  virtual bool GetClientRect(int control, CRect& rect) const = 0;

  // A child window of the client's own drawing, created at run time above the other controls and
  // painted through `painter` until it is destroyed. UI thread only.
  virtual bool CreateChild(int control, const CRect& rect, PaintHandler& painter) = 0;
  virtual void DestroyChild(int control) = 0;
  // Has the control painted again soon.
  virtual void Invalidate(int control) = 0;
  // The built-in picture resource, or a bitmap file; null when there is no picture.
  virtual std::shared_ptr<const Bitmap> LoadBitmapResource(int resource) = 0;
  virtual std::shared_ptr<const Bitmap> LoadBitmapFile(std::u16string_view path) = 0;
  virtual Colour GetSysColour(SysColour which) const = 0;

  // A static control whose input goes to `events` (null: none), on the UI thread. UI thread only.
  virtual void Subclass(int control, ControlEvents* events) = 0;
  virtual void SetTextColour(int control, Colour colour) = 0;
  virtual void SetUnderline(int control, bool underline) = 0;
  virtual void SetToolTip(int control, std::u16string_view text) = 0;
  // False when the desktop has no hand cursor; the control then keeps the normal one.
  virtual bool SetHandCursor(int control) = 0;
  // The size of one line of text in the control's font.
  virtual CSize GetTextExtent(int control, std::u16string_view text) const = 0;
  virtual void MessageBeep(unsigned type) = 0;
  // Opens an address with the desktop's handler for it. Returns a shell result code: greater than 32
  // on success, else the reason (2 not found, 5 access denied, 31 no handler, ...).
  virtual int ShellOpen(std::u16string_view address) = 0;

  // A message box; `owned` places it over the running dialog. Blocks until answered.
  virtual int ShowMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                         unsigned type) = 0;
};

// The desktop's window toolkit (GTK 3 on Linux, Win32 on Windows): opens the display; null when none
// can be opened. Call before any window exists; the display stays open until the process ends.
std::unique_ptr<WindowBackend> CreateDesktopBackend();

// True when a display can be opened (it then stays open for CreateDesktopBackend).
bool DisplayAvailable();

}  // namespace freshen
