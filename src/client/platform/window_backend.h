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

  // A message box; `owned` places it over the running dialog. Blocks until answered.
  virtual int MessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                         unsigned type) = 0;
};

// The process's backend: set once at start-up (or by a test) before any window exists.
WindowBackend& CurrentWindowBackend();
void SetWindowBackend(std::unique_ptr<WindowBackend> backend);

}  // namespace freshen
