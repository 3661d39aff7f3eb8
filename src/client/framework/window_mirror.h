// What every window backend keeps of the running dialog: the state of its windows as the client set
// it, its timers, posted work and end code, the message boxes shown; and the test-driving API over
// that state. Any thread changes and reads the mirror under its lock; a backend with real windows
// hears of each change (Changed) and brings its windows in step on the UI thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_backend.h"

namespace freshen {

class WindowMirror : public WindowBackend {
 public:
  struct MessageBoxRecord {
    bool owned = false;
    std::u16string text;
    std::u16string caption;
    unsigned type = 0;
  };

  void EndModal(int code) override;
  void Post(std::function<void()> work) override;
  void PostClose() override;
  bool SetTimer(std::uintptr_t id, unsigned milliseconds) override;
  bool KillTimer(std::uintptr_t id) override;
  void SetText(int control, std::u16string_view text) override;
  std::u16string GetText(int control) const override;
  bool Show(int control, int command) override;
  bool IsVisible(int control) const override;
  void Enable(int control, bool enable) override;
  bool IsEnabled(int control) const override;
  bool GetRect(int control, CRect& rect) const override;
  bool SetPos(int control, ZOrder order, int x, int y, int cx, int cy, unsigned flags) override;
  void SetCheck(int control, int state) override;
  int GetCheck(int control) const override;
  void SetProgressRange(int control, int lower, int upper) override;
  void SetProgressPos(int control, int position) override;
  void SetBold(int control, bool bold) override;
  void SetIcon(int iconResource) override;
  void SetFocus(int control) override;
  void EnableCloseRequest(bool enable) override;
  bool GetClientRect(int control, CRect& rect) const override;
  bool CreateChild(int control, const CRect& rect, PaintHandler& painter) override;
  void DestroyChild(int control) override;
  void Subclass(int control, ControlEvents* events) override;
  void SetTextColour(int control, Colour colour) override;
  void SetUnderline(int control, bool underline) override;
  void SetToolTip(int control, std::u16string_view text) override;
  bool SetHandCursor(int control) override;

  // Driving a running dialog from any thread. Each waits until the UI thread has handled it and
  // returns false when the dialog is not running, the control cannot take the action (hidden or
  // disabled, as on a screen) or the wait timed out.
  bool WaitUntilRunning(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool RunOnUi(const std::function<void()>& work,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::optional<int> WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool Click(int control);
  // The timer's tick now, as if it were due; false when no such timer is set.
  bool FireTimer(std::uintptr_t id);
  // The window's own close button; refused while close requests are disabled.
  bool RequestClose();
  bool PressKey(std::uintptr_t key);

  // What the windows show.
  int ProgressPos(int control) const;
  bool IsBold(int control) const;
  int Icon() const;
  int Focus() const;
  bool CloseRequestEnabled() const;
  std::optional<unsigned> TimerInterval(std::uintptr_t id) const;
  Colour TextColour(int control) const;
  std::u16string ToolTip(int control) const;
  // The answer the next message box gets at once, in place of a person's.
  void QueueMessageBoxAnswer(int answer);
  std::vector<MessageBoxRecord> MessageBoxes() const;

 protected:
  struct WindowState {
    ControlKind kind = ControlKind::Static;
    unsigned style = 0;
    std::u16string text;
    bool visible = false;
    bool enabled = true;
    bool bold = false;
    bool underline = false;
    std::optional<Colour> colour;
    std::u16string toolTip;
    bool handCursor = false;
    int check = 0;
    int progressLower = 0, progressUpper = 100, progressPos = 0;
    CRect rect;
    ControlEvents* events = nullptr;
    PaintHandler* painter = nullptr;  // set for the children of the client's own drawing only
  };
  // What changed in the mirror.
  enum class Facet {
    Text,
    Visible,
    Enabled,
    Check,
    Progress,
    LabelStyle,
    Rect,
    ToolTip,
    HandCursor,
    Icon,
    Focus,
    CloseRequest,
    ChildCreated,
    ChildDestroyed
  };

  // A change of the mirror, told on the changing thread without the lock. A change of the dialog
  // window's visibility is always a hide.
  virtual void Changed(int /*control*/, Facet /*what*/) {}
  // A timer was set or killed, told on the changing thread without the lock.
  virtual void TimerChanged(std::uintptr_t /*id*/) {}
  // Work was queued or the end requested; called with the lock held.
  virtual void WakeUiThread() {}
  // A change of the dialog window's position or visibility, after the dialog's own handler saw it
  // (UI thread).
  virtual void ChangeDialogWindow(ZOrder order, WindowPos pos) = 0;
  // Input as the screen would deliver it, on the UI thread during the run; false when the control or
  // window cannot take it.
  virtual bool DeliverClick(int control) = 0;
  virtual bool DeliverClose() = 0;
  virtual bool DeliverKey(std::uintptr_t key) = 0;

  // The run's start: the mirror of the template's windows, the dialog window hidden; false while
  // another run goes on. Then the end: the mirror stops taking work, and the end code is told.
  bool BeginRun(const DialogTemplate& dialog, DialogEvents& events);
  void StopRun();
  int ReportEnd();

  bool OnUiThread() const;
  DialogEvents* Events() const;
  std::optional<WindowState> Copy(int control) const;
  // Takes the position and visibility of a change (lock held).
  static void ApplyPos(WindowState& window, const WindowPos& pos);
  // Records a message box; the queued answer, if any.
  std::optional<int> RecordMessageBox(bool owned, std::u16string_view text, std::u16string_view caption,
                                      unsigned type);
  // What closing a box without an answer gives.
  static int DefaultAnswer(unsigned type) { return (type & 0xF) == kMbYesNo ? kIdNo : kIdOk; }

  struct Timer {
    unsigned interval = 0;
    std::chrono::steady_clock::time_point due;
  };

  mutable std::mutex mLock;
  std::condition_variable mWake;
  std::map<int, WindowState> mWindows;  // kDialogWindow is the dialog itself
  std::map<std::uintptr_t, Timer> mTimers;
  std::deque<std::function<void()>> mQueue;
  DialogEvents* mEvents = nullptr;
  std::thread::id mUiThread;
  bool mRunning = false;
  bool mEnded = false;
  int mEndCode = 0;
  std::optional<int> mLastEndCode;
  bool mCloseEnabled = true;
  CSize mClientSize;
  int mIcon = 0;
  int mFocus = 0;
  std::deque<int> mAnswers;
  std::vector<MessageBoxRecord> mMessageBoxes;

 private:
  // Changes a window of the mirror; false when there is no such window.
  bool Change(int control, Facet what, const std::function<void(WindowState&)>& change);
  bool Drive(const std::function<bool()>& work, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  template <typename T>
  T Read(int control, T WindowState::*member) const;
};

}  // namespace freshen
